// Writing config.json: only through the bot's validation, from a private
// temporary file, one write after another, never over a file that could not
// be read, and with the changed settings alone.
#include "config_write_fixture.h"

#include "core/config_document.h"
#include "core/json_value.h"
#include "model/private_file.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessaline {
namespace {

using testing::await;
using testing::ConfigWriteTest;
using testing::writeFile;

// The pretty text of a document given in any layout.
std::string rendered(const std::string& text) { return ConfigDocument::render(ConfigDocument::parse(text)); }

// The reader's own error for a text.
std::string parseError(const std::string& text) {
    try {
        // The parsed document is dropped; the call is made for its exception alone, so the
        // expected wording of an error comes from the parser itself and follows any change to it.
        ConfigDocument::parse(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    // Reached when the text parses after all. The word then stands where an error was expected, so
    // the comparison in the test fails instead of passing unnoticed.
    return "parsed";
}

// Takes away, from this thread, root's power to read and write files and
// folders whatever their mode, so a file of mode 000 really cannot be read;
// gives it back at the end.
class WithoutReadOverride {
public:
    // Capabilities belong to a thread: pid 0 means the calling one. A thread started while the
    // guard lives inherits the reduced set, but one that was already running keeps what it had.
    // Version 3 of the interface passes the bits in two 32-bit parts, hence the arrays of two.
    WithoutReadOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        // When the current set cannot be read, active_ stays false and the destructor restores
        // nothing, since saved_ would hold no real value to restore.
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Both capabilities have numbers below 32, so their bits sit in the first part. Only the
        // effective set loses them; the permitted set keeps them, and that is what lets the
        // destructor raise them again without extra rights.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutReadOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Tells by trying, with the same kind of read a caller would do, instead of judging by mode bits,
// which say nothing about root. Failures of other kinds, such as a missing file, also give false.
bool readable(const std::string& path) {
    try {
        readExistingFile(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class ConfigWrite : public ConfigWriteTest {
protected:
    // Names the temporary file as the one to validate, so counting this call shows that the bot
    // was asked about the new text before it took the place of config.json.
    std::vector<std::string> validateCall() const {
        return {"config", "validate", "--json", "--config", temporaryPath()};
    }
};

TEST_F(ConfigWrite, WithoutAConfigSavingWritesOnlyTheChangedSettingsThroughTheBot) {
    makeModel();
    settle();
    ASSERT_FALSE(mode(configPath()));
    // Saving takes the edited settings and the ones they started from, and writes the difference.
    // Here both are the defaults except for one cap, so any other setting in the file would be a
    // default written without need.
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 50;

    const auto problems = await(model_->saveSettings(after, before));
    EXPECT_EQ(problems, std::vector<std::string>{});
    // The exact text also fixes the layout: two spaces for each level and a newline at the end.
    EXPECT_EQ(bytes(configPath()), "{\n  \"daemon\": {\n    \"usageCaps\": {\n      \"fiveHourPct\": 50\n    }\n  }\n}\n");
    EXPECT_EQ(mode(configPath()), 0600u);
    EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"}) << "no temporary file stays";

    // The bot examined the temporary file beside config.json, private from the start.
    EXPECT_EQ(countCalls(validateCall()), 1);
    // Each record holds the file the bot was given and its mode as text at that moment. The file
    // itself is gone by now, so this is the place where its mode can still be checked.
    const auto checked = validations();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].file, temporaryPath());
    EXPECT_EQ(checked[0].mode, "0600");
}

TEST_F(ConfigWrite, ACapChangedFromThePopoverWritesThatPathAndLeavesTheRest) {
    // A compact layout, a member the settings do not know ("custom") and a second section ("post")
    // make it visible if a write drops or reorders something it was not asked to change.
    const std::string original =
        R"({"daemon":{"maxReviewsPerDay":7,"usageCaps":{"fiveHourPct":70}},"custom":{"keep":[1,2.50,"x"]},)"
        R"("post":{"mode":"live"}})";
    writeFile(configPath(), original);
    makeModel();
    settle();
    // updateSettings starts from the settings in the status report and writes nothing without one,
    // so the report has to be there and has to carry the 70 from the file.
    ASSERT_TRUE(model_->report());
    ASSERT_EQ(model_->report()->settings.fiveHourPct, 70);

    await(model_->updateSettings([](BotSettings& s) { s.sevenDayPct = 60; }));
    EXPECT_EQ(model_->notice(), std::nullopt);
    // The file is rewritten in the pretty layout, so the expected text goes through the same parse
    // and render. What is compared is the content: 60 joins 70 under usageCaps and the rest stays.
    EXPECT_EQ(bytes(configPath()),
              rendered(R"({"daemon":{"maxReviewsPerDay":7,"usageCaps":{"fiveHourPct":70,"sevenDayPct":60}},)"
                       R"("custom":{"keep":[1,2.50,"x"]},"post":{"mode":"live"}})"));

    // Clearing a cap writes null at its path.
    await(model_->updateSettings([](BotSettings& s) { s.maxReviewsPerDay.reset(); }));
    EXPECT_EQ(model_->notice(), std::nullopt);
    // The member must be present and null. A missing member would be a different outcome, because
    // the 7 would have been removed from the file instead of being cleared in it.
    const auto document = ConfigDocument::parse(*bytes(configPath()));
    ASSERT_TRUE(document.find("daemon"));
    ASSERT_TRUE(document.find("daemon")->find("maxReviewsPerDay"));
    EXPECT_TRUE(document.find("daemon")->find("maxReviewsPerDay")->isNull());
}

TEST_F(ConfigWrite, ARejectedWriteLeavesTheFileByteForByteAndReturnsTheBotsProblems) {
    // Uneven spacing and an empty line that rendering would not reproduce: had the file been
    // rewritten, even with the same content, the comparison of bytes would show it.
    const std::string original = "{\"post\": {\"mode\":\"shadow\"},\n\n   \"daemon\":{\"concurrency\":2}}";
    writeFile(configPath(), original);
    ::chmod(configPath().c_str(), 0640);
    makeModel();
    settle();
    // Taken before the save, so the later comparison finds any file that the refused write left
    // behind.
    const auto folder = configFolder();
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.concurrency = 0;
    after.maxPerTick = 0;

    const auto problems = await(model_->saveSettings(after, before));
    // Both problems come back in one answer, unchanged and in this order, so a caller can show
    // them together instead of one for each attempt.
    const std::vector<std::string> botProblems{"daemon.concurrency: must be a whole number of at least 1",
                                               "daemon.maxPerTick: must be a whole number of at least 1"};
    EXPECT_EQ(problems, botProblems);
    EXPECT_EQ(bytes(configPath()), original);
    // A file put in place by a write has mode 0600, so the 0640 still being there is a second sign
    // that the original was not replaced.
    EXPECT_EQ(mode(configPath()), 0640u);
    EXPECT_EQ(configFolder(), folder) << "the temporary file is gone";
    EXPECT_EQ(countCalls(validateCall()), 1);

    // From the popover, the same problems become the notice; a good change clears it.
    await(model_->updateSettings([](BotSettings& s) {
        s.concurrency = 0;
        s.maxPerTick = 0;
    }));
    EXPECT_EQ(model_->notice(), "Uložení se nepovedlo: daemon.concurrency: must be a whole number of at least 1; "
                                "daemon.maxPerTick: must be a whole number of at least 1");
    EXPECT_EQ(bytes(configPath()), original);
    // The zeros of the refused change must not come along with this one: maxPerTick 0 would be
    // refused again and the notice would stay.
    await(model_->updateSettings([](BotSettings& s) { s.concurrency = 3; }));
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_NE(bytes(configPath()), original);
}

TEST_F(ConfigWrite, ARefusalWithoutProblemsIsStillAProblem) {
    const std::string original = "{\"post\": {\"mode\": \"live\"}}\n";
    writeFile(configPath(), original);
    // The bot's answer is scripted here: a well-formed refusal with an empty list and exit status
    // 1.
    scenario(R"({"config validate":{"stdout":"{\"ok\":false,\"configFound\":true,\"problems\":[]}\n","exit":1}})");
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 10;
    // An empty list is how saveSettings reports success. Passing the bot's empty list on would
    // make a refused write look done, so one problem is put in its place.
    EXPECT_EQ(await(model_->saveSettings(after, before)),
              std::vector<std::string>{"bot konfiguraci odmítl, ale neuvedl proč"});
    EXPECT_EQ(bytes(configPath()), original);
    EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigWrite, AConfigThatCannotBeReadOrParsedIsNeverReplaced) {
    struct Case {
        const char* name;
        std::string text;
        std::string error; // after "<path>: "
    };
    // The first two errors are asked of the parser, one for a trailing comma and one for an array
    // at the top. The third is a text of its own, for bytes that are not UTF-8 and so are turned
    // down as text.
    const std::vector<Case> cases{
        {"syntax error", "{\"post\": {\"mode\": \"live\",}", parseError("{\"post\": {\"mode\": \"live\",}")},
        {"not an object", "[1, 2]\n", parseError("[1, 2]\n")},
        {"not UTF-8", "{\"post\": {\"mode\": \"\xff\xfe\"}}\n", "the file is not UTF-8 text"},
    };
    // The model starts without a config and the broken files appear afterwards. A save therefore
    // has to judge the file as it is at that moment, not as it was at the start.
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 10;

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        writeFile(configPath(), item.text);
        const auto folder = configFolder();
        const auto problems = await(model_->saveSettings(after, before));
        // The path in front tells the user which file to repair. The unchanged text and folder
        // below show that a file which cannot be understood is not treated as an empty one.
        EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": " + item.error});
        EXPECT_EQ(bytes(configPath()), item.text);
        EXPECT_EQ(configFolder(), folder);
    }

    // A folder where the file should be.
    std::filesystem::remove(configPath());
    std::filesystem::create_directory(configPath());
    auto problems = await(model_->saveSettings(after, before));
    EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": " + std::generic_category().message(EISDIR)});
    EXPECT_TRUE(std::filesystem::is_directory(configPath()));
    // This call removes a folder only when it is empty and throws otherwise, so it would also
    // reveal a file written into the folder by mistake.
    std::filesystem::remove(configPath());

    // A pipe where the file should be neither holds the write nor is replaced.
    ASSERT_EQ(::mkfifo(configPath().c_str(), 0600), 0);
    // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a save that opened it the plain way would not come back.
    problems = await(model_->saveSettings(after, before));
    EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": not a regular file"});
    EXPECT_TRUE(std::filesystem::is_fifo(configPath()));
    std::filesystem::remove(configPath());

    // Counted over the five saves above, three texts, the folder and the pipe: each ended at
    // reading the current file, before there was anything to validate.
    EXPECT_EQ(countCalls(validateCall()), 0) << "nothing reached the bot";
}

TEST_F(ConfigWrite, AnUnreadableConfigIsNeverReplaced) {
    const std::string original = "{\"post\": {\"mode\": \"live\"}}\n";
    writeFile(configPath(), original);
    // The model loads while the file can still be read. The mode is taken away afterwards, so the
    // failure belongs to the save and not to the start.
    makeModel();
    settle();
    ::chmod(configPath().c_str(), 0);
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 10;

    std::vector<std::string> problems;
    {
        WithoutReadOverride unprivileged;
        // The guard may have had no effect, or the user may have other means to read the file. The
        // test would then expect an error that cannot come, so it is skipped; leaving the block
        // restores the capabilities on this path too.
        if (readable(configPath())) GTEST_SKIP() << "this user reads files of mode 000";
        problems = await(model_->saveSettings(after, before));
    }
    EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": " + std::generic_category().message(EACCES)});
    // Still 0, where a replaced file would have 0600. The mode is checked first because the next
    // step has to open the file again before its bytes can be compared.
    EXPECT_EQ(mode(configPath()), 0u);
    ::chmod(configPath().c_str(), 0600);
    EXPECT_EQ(bytes(configPath()), original);
    EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"});
    EXPECT_EQ(countCalls(validateCall()), 0);
}

TEST_F(ConfigWrite, TwoWritesStartedTogetherBothLandOneAfterTheOther) {
    // A slow verdict: overlapping writes would share the temporary file.
    scenario(R"({"config validate":{"delay":0.5}})");
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    BotSettings first = before;
    first.fiveHourPct = 50;
    // Made from the same starting point as the first change, not from its result. fiveHourPct is
    // equal in before and second, so this save has no business touching the 50 the first one
    // writes.
    BotSettings second = before;
    second.sevenDayPct = 60;

    // Both saves are started before either is awaited; awaiting the first here would put them in
    // order and the test would show nothing.
    auto a = model_->saveSettings(first, before);
    auto b = model_->saveSettings(second, before);
    EXPECT_EQ(await(std::move(a)), std::vector<std::string>{});
    EXPECT_EQ(await(std::move(b)), std::vector<std::string>{});

    // Both caps are there only if the second write reads the file after the first has landed. Had
    // both read the missing file, the later one would have replaced the earlier and one cap would
    // be lost.
    EXPECT_EQ(bytes(configPath()), rendered(R"({"daemon":{"usageCaps":{"fiveHourPct":50,"sevenDayPct":60}}})"));
    const auto checked = validations();
    ASSERT_EQ(checked.size(), 2u);
    for (const auto& validation : checked) {
        EXPECT_EQ(validation.file, temporaryPath());
        EXPECT_EQ(validation.mode, "0600");
    }
    EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigWrite, TheTemporaryFileIsPrivateWhateverTheUmask) {
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    // The umask belongs to the whole process, so it also reaches work done on other threads, and
    // it has to be put back for the tests that follow.
    const mode_t saved = ::umask(0);
    BotSettings after = before;
    after.fiveHourPct = 40;
    const auto open = await(model_->saveSettings(after, before));
    ::umask(0277);
    after.fiveHourPct = 30;
    // With 0277, a file requested as 0600 comes out as 0400, because the mask takes the owner's
    // write bit. Seeing 0600 here means the mode is also set after creation and not left to the
    // mask.
    const auto closed = await(model_->saveSettings(after, before));
    ::umask(saved);

    EXPECT_EQ(open, std::vector<std::string>{});
    EXPECT_EQ(closed, std::vector<std::string>{});
    const auto checked = validations();
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].mode, "0600");
    EXPECT_EQ(checked[1].mode, "0600");
    EXPECT_EQ(mode(configPath()), 0600u);
}

// Stats every file created in a folder the moment inotify reports it.
class CreationWatch {
public:
    // The watch is in place before the constructor returns. A file created right after that is
    // queued by the kernel even if the thread has not run yet.
    explicit CreationWatch(const std::string& folder) : folder_(folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Creation alone is watched. A rename into the folder is a different event, so config.json
        // taking its place from the temporary file adds no entry.
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
        // Started in the body, when the members declared after thread_ (the mutex and the list)
        // already exist, since run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the flag ends the loop, join waits for the last pass, and only then is
    // the descriptor closed, so run() does not poll a closed or reused number.
    ~CreationWatch() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // Name and mode of each file as first seen.
    std::vector<std::pair<std::string, unsigned>> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void run() {
        // The events are read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buffer[4096];
        while (!stop_) {
            pollfd poll{fd_, POLLIN, 0};
            // The 20 ms limit bounds how long the destructor waits for the flag to be noticed.
            // With fd_ at -1 poll ignores the entry and times out, so a failed setup gives an
            // empty list and not an error.
            if (::poll(&poll, 1, 20) <= 0) continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events without a name have length 0 and do not speak of a file inside the
                // folder.
                if (event->len > 0) {
                    const std::string name(event->name);
                    struct stat info {};
                    // lstat looks at the entry itself, so a link is not mistaken for its target. A
                    // file that is already gone again is left out.
                    if (::lstat((folder_ + "/" + name).c_str(), &info) == 0) {
                        std::lock_guard lock(mutex_);
                        seen_.emplace_back(name, static_cast<unsigned>(info.st_mode & 07777));
                    }
                }
                // Records vary in length: a fixed header, then len bytes of name with its padding.
                // A failed read gives -1 and the loop above does not start.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    std::string folder_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, unsigned>> seen_;
};

TEST_F(ConfigWrite, TheTemporaryFileIsCreatedPrivateAndAStaleOneIsReplaced) {
    makeModel();
    settle();
    // Left by an earlier process with this id, readable by all.
    writeFile(temporaryPath(), "stale");
    ::chmod(temporaryPath().c_str(), 0644);
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 40;
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, unsigned>> created;
    {
        // With no umask, only the mode given at creation keeps others out.
        const mode_t saved = ::umask(0);
        CreationWatch watch(configDir());
        problems = await(model_->saveSettings(after, before));
        ::umask(saved);
        // Copied inside the block, because the watch ends with it. The stale file was there before
        // the watch began and so is not in the list.
        created = watch.seen();
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
    const std::string name = std::filesystem::path(temporaryPath()).filename().string();
    // One entry rules out two other ways of writing: reusing the stale file would create nothing,
    // and making it under another name first would add an entry.
    ASSERT_EQ(created.size(), 1u) << "the temporary file is created once, under its own name";
    EXPECT_EQ(created[0].first, name);
    EXPECT_EQ(created[0].second, 0600u);
    ASSERT_EQ(validations().size(), 1u);
    EXPECT_EQ(validations()[0].mode, "0600");
    EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigWrite, AnAnswerThatCannotBeReadIsTheProblemAndNothingIsReplaced) {
    const std::string original = "{\"post\": {\"mode\": \"live\"}}\n";
    writeFile(configPath(), original);
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 10;

    struct Case {
        const char* name;
        std::string script;
    };
    // Neither answer is a verdict: the first is not JSON at all, the second is JSON that does not
    // say whether the config is fine. Missing "ok" must count as neither yes nor no.
    for (const Case& item : {Case{"garbage on failure", R"({"stdout":"Error: boom\n","stderr":"boom\n","exit":3})"},
                             Case{"no ok member", R"({"stdout":"{\"problems\":[]}\n"})"}}) {
        SCOPED_TRACE(item.name);
        scenario(std::string(R"({"config validate":)") + item.script + "}");
        const auto problems = await(model_->saveSettings(after, before));
        ASSERT_EQ(problems.size(), 1u);
        // The problem begins with the command that was run, so the user can repeat it. What
        // follows is left open here.
        EXPECT_TRUE(problems[0].starts_with("tessaline config validate ")) << problems[0];
        EXPECT_EQ(bytes(configPath()), original);
        EXPECT_EQ(configFolder(), std::vector<std::string>{"config.json"});
    }
}

TEST_F(ConfigWrite, UpdatingWithoutAStatusReportWritesNothing) {
    // The status answer is held back and the test does not settle, so the update meets a model
    // that has no report yet.
    scenario(R"({"status":{"delay":2}})");
    makeModel();
    ASSERT_FALSE(model_->report());
    await(model_->updateSettings([](BotSettings& s) { s.fiveHourPct = 5; }));
    EXPECT_EQ(model_->notice(), "Konfigurace bota není načtená: CLI neodpovědělo.");
    // Without a report there are no known settings to start from. Writing the cap over assumed
    // defaults could change a config nobody has seen, so no file appears.
    EXPECT_FALSE(mode(configPath()));
    EXPECT_EQ(countCalls(validateCall()), 0);
}

TEST_F(ConfigWrite, UpdatingAfterAFailedStatusLoadNamesItsError) {
    scenario(R"({"status":{"exit":1,"stdout":"","stderr":"config.json: unexpected token"}})");
    makeModel();
    settle();
    ASSERT_FALSE(model_->report());
    ASSERT_TRUE(model_->reportError());
    await(model_->updateSettings([](BotSettings& s) { s.fiveHourPct = 5; }));
    // The notice carries the reason of the failed load, unlike the test above, where no answer had
    // come and a fixed text stands in its place.
    EXPECT_EQ(model_->notice(), "Konfigurace bota není načtená: " + *model_->reportError() + ".");
    EXPECT_FALSE(mode(configPath()));
}

TEST_F(ConfigWrite, TheWholeDocumentCanBeReplacedAndIsReadFirst) {
    makeModel();
    settle();
    // The transform sees the current document ({} for a missing file).
    std::optional<std::string> seen;
    // Unlike saveSettings, which writes differences, writeConfig puts whatever the transform
    // returns in place of the whole document.
    auto problems = await(model_->writeConfig([&](const JSONValue& document) {
        seen = ConfigDocument::render(document);
        return ConfigDocument::parse(R"({"post":{"mode":"live"}})");
    }));
    EXPECT_EQ(problems, std::vector<std::string>{});
    // seen would still be empty if the transform had not been called, so this checks the call as
    // well as its argument.
    EXPECT_EQ(seen, "{}\n");
    EXPECT_EQ(bytes(configPath()), rendered(R"({"post":{"mode":"live"}})"));

    // A transform that throws writes nothing.
    problems = await(model_->writeConfig([](const JSONValue&) -> JSONValue { throw std::runtime_error("nope"); }));
    // The exception does not reach the caller: its message becomes the one problem, with the path
    // in front as for a file that cannot be read.
    EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": nope"});
    EXPECT_EQ(bytes(configPath()), rendered(R"({"post":{"mode":"live"}})"));
}

// ---- Owner-only files ----

class PrivateFile : public ::testing::Test {
protected:
    QTemporaryDir folder_;
    std::string path(const std::string& relative) const { return folder_.path().toStdString() + "/" + relative; }
    static unsigned modeOf(const std::string& file) {
        // Starts zeroed, so a failed lstat reports the error and returns 0 instead of a leftover
        // value.
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return static_cast<unsigned>(info.st_mode & 07777);
    }
};

TEST_F(PrivateFile, CreatesMissingFoldersOwnerOnlyAndTheFile0600WhateverTheUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        // The mask is written in decimal, so the folders are m0, m18 and m191 (octal 0, 022 and
        // 0277). Each mask gets missing folders of its own to create.
        const std::string base = path("m" + std::to_string(mask));
        const std::string file = base + "/a/b/token";
        const mode_t saved = ::umask(mask);
        {
            // As an ordinary user would: a folder its owner cannot enter stops the write.
            WithoutReadOverride unprivileged;
            // Under 0277 a folder requested as 0700 comes out as 0500, and its owner can create
            // nothing in it. Each level therefore needs its mode corrected before the next one is
            // made.
            writePrivately("secret\n", file);
        }
        ::umask(saved);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(base), 0700u);
        EXPECT_EQ(modeOf(base + "/a"), 0700u);
        EXPECT_EQ(modeOf(base + "/a/b"), 0700u);
        EXPECT_EQ(fileText(file), "secret\n");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(base + "/a/b"))
            names.push_back(entry.path().filename().string());
        // The token alone: no temporary file stays beside it.
        EXPECT_EQ(names, std::vector<std::string>{"token"});
    }
}

TEST_F(PrivateFile, ReplacesAnExistingFileAndMakesItPrivate) {
    const std::string file = path("key");
    testing::writeFile(file, "old old old\n");
    ::chmod(file.c_str(), 0644);
    // The new text is shorter than the old one, so a write that did not replace the content
    // completely would leave a tail. The old 0644 must not carry over either.
    writePrivately("new", file);
    EXPECT_EQ(fileText(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(PrivateFile, CreatingRefusesAnExistingPath) {
    const std::string file = path("deep/er/new");
    // Stricter than the masks above: 0700 becomes 0400, a folder its owner cannot even enter, and
    // 0600 becomes 0400 for the file.
    const mode_t saved = ::umask(0377);
    {
        WithoutReadOverride unprivileged;
        createPrivately("one", file);
    }
    ::umask(saved);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(path("deep")), 0700u);
    EXPECT_EQ(modeOf(path("deep/er")), 0700u);
    try {
        createPrivately("two", file);
        FAIL() << "an existing file was written over";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EEXIST);
        // The text is the path, a colon and the system's message, so it can be shown to the user
        // as it is.
        EXPECT_EQ(std::string(error.what()), file + ": " + std::generic_category().message(EEXIST));
    }
    EXPECT_EQ(fileText(file), "one");
    // Nor through a link.
    ::symlink(path("elsewhere").c_str(), path("link").c_str());
    // The link points to nothing. A creation that followed it would find no file there and make
    // one at the far end, so the link itself has to count as an existing path.
    EXPECT_THROW(createPrivately("three", path("link")), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere")));
}

TEST_F(PrivateFile, AFailureNamesThePathAndLeavesNothing) {
    testing::writeFile(path("plain"), "x");
    try {
        writePrivately("secret", path("plain/token"));
        FAIL() << "written under a file";
    } catch (const std::system_error& error) {
        // The name given is the part that stands in the way, "plain", and not the token below it.
        EXPECT_EQ(std::string(error.what()), path("plain") + ": " + std::generic_category().message(ENOTDIR));
    }
    std::filesystem::create_directory(path("target"));
    try {
        writePrivately("secret", path("target"));
        FAIL() << "written over a folder";
    } catch (const std::system_error& error) {
        // Only the path is fixed here; the system's reason for not replacing a folder with a file
        // is left open.
        EXPECT_TRUE(std::string(error.what()).starts_with(path("target") + ": ")) << error.what();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path().toStdString()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. Just the two entries made by the test may be there.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "target"}));
}

} // namespace
} // namespace tessaline
