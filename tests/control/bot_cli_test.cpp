// BotCLI against the stand-in bot: real Node processes in a temporary home.
// Each test reads back from the stand-in's calls.jsonl what the bot received.
#include "await.h"
#include "control/bot_cli.h"
#include "core/bot_state.h"
#include "core/log_record.h"
#include "core/merge_request_detail.h"
#include "core/review_refusal.h"
#include "core/run_record.h"
#include "core/usage_ledger.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace tessaline;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// An absolute path set by the build, so the tests find the bot and its tools from whatever folder
// they are started in.
const std::string sourceDir = TESSA_SOURCE_DIR;
const std::string checkout = sourceDir + "/testing/bot";
const std::string fakeBin = sourceDir + "/testing/bin";

// A file that cannot be opened reads as empty text. That makes a missing calls.jsonl the same as
// no calls, and lets a polling test read state.json before the bot has written it.
std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Missing parent folders are made first, and an existing file is emptied, so a new scenario
// replaces the previous one. The stream is a temporary that closes at the end of its statement:
// the text is in the file before the next command starts.
void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A null pointer or a value without items gives an empty list. An item that is not a string keeps
// its place under a marker, so an ElementsAre check shows the wrong type instead of a shifted
// list.
std::vector<std::string> strings(const JSONValue* array) {
    std::vector<std::string> out;
    if (array && array->items())
        for (const JSONValue& item : *array->items())
            out.push_back(item.stringValue().value_or("<not a string>"));
    return out;
}

using tessaline::testing::await;
using tessaline::testing::waitUntil;

// Gives each test a home folder of its own and a BotEnvironment that leads into it. A test first
// changes `environment` or the scenario file, then runs a command through cli(), and then reads
// calls.jsonl or the bot's own files. The process environment is shared by all tests in the
// program, so whatever a test sets there has to be undone in SetUp or TearDown.
class BotCLITest : public ::testing::Test {
protected:
    void SetUp() override {
        // Everything below builds on this folder, so a failure to create it ends the test at once.
        ASSERT_TRUE(home.isValid());
        // The bot's processes inherit this process's environment. The paths below are worked out
        // from the temporary home alone, so a value left over from the user's session could make
        // the bot write where the tests do not look.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("TESSA_STANDIN_CALLS");
        qunsetenv("TESSA_NOTIFY_APP");
        savedLang = qgetenv("LANG");
        qputenv("LANG", "cs_CZ.UTF-8");
        // Only the path travels in the environment. The file behind it can be rewritten between
        // two commands of one test, and the next command follows the new text.
        qputenv("TESSA_STANDIN_SCENARIO", scenarioPath().c_str());
        // Keeps reviews short by default; the tests that must catch one in progress write a longer
        // time over it.
        scenario(R"({"reviewSeconds": 0.2})");
        environment.paths = BotPaths::fromEnvironment(homePath(), {});
        environment.label = "cz.test.tessaline";
        environment.plistPath = *environment.paths.plistFile(environment.label);
        environment.repoPath = checkout;
        environment.nodePath = fakeBin + "/node";
        // The folder with the fake tools comes first, so they are found before installed programs
        // of the same name, and the system folders remain for everything else.
        environment.searchPath = fakeBin + ":/usr/local/bin:/usr/bin:/bin";
        environment.logFile = environment.paths.logFile();
    }

    void TearDown() override {
        qunsetenv("TESSA_STANDIN_SCENARIO");
        qunsetenv("TESSA_NOTIFY_APP");
        // qgetenv answers a null array for an unset variable and an empty one for a variable set
        // to nothing. Testing for null keeps these apart, so an empty LANG comes back as empty and
        // is not removed.
        if (savedLang.isNull())
            qunsetenv("LANG");
        else
            qputenv("LANG", savedLang);
    }

    std::string homePath() const { return home.path().toStdString(); }
    std::string scenarioPath() const { return homePath() + "/scenario.json"; }
    void scenario(const std::string& json) { writeText(scenarioPath(), json); }
    std::string callsPath() const { return environment.paths.stateDir + "/standin/calls.jsonl"; }
    std::string callsText() const { return readText(callsPath()); }

    std::vector<JSONValue> calls() const { return JSONValue::parseLines(callsText()); }
    // Throws when nothing was recorded, because back() on an empty vector is undefined; GoogleTest
    // reports the exception as a failure of the running test.
    JSONValue lastCall() const {
        auto all = calls();
        if (all.empty()) throw std::runtime_error("the bot was not called");
        return all.back();
    }
    std::vector<std::string> lastArguments() const {
        JSONValue call = lastCall();
        return strings(call.find("argv"));
    }
    std::string lastEnv(std::string_view name) const {
        JSONValue call = lastCall();
        // The pointer leads into `call`, so the record must stay a named local until the text is
        // copied out. An absent variable answers the marker <unset>, which differs from one that
        // is set but empty.
        const JSONValue* value = call.findAt({"env", name});
        return value && value->stringValue() ? *value->stringValue() : "<unset>";
    }

    // Builds a new BotCLI on each call, so a change a test makes to `environment` takes effect
    // with its next command.
    BotCLI cli() const { return BotCLI(environment); }

    // Removes the folder with everything the bot wrote in it when the fixture is destroyed, which
    // comes after TearDown.
    QTemporaryDir home;
    // Null when LANG was not set before the test.
    QByteArray savedLang;
    BotEnvironment environment;
};

// How every command is run: Node, the checkout's script, the bot environment
// with the quiet log level, the checkout as working folder, no input.
TEST_F(BotCLITest, StatusRunsTheScriptInTheCheckoutWithTheBotEnvironment) {
    StatusReport report = await(cli().status());
    EXPECT_TRUE(report.config.isObject());
    // The key comes from the bot's answer on standard output, while the checks further down read
    // what the bot recorded about how it was called. The two halves together cover both directions
    // of one command.
    EXPECT_EQ(report.reviewedProjectKeys(), std::vector<std::string>{"loomfield/loomfield"});
    EXPECT_EQ(report.usageByProvider.count(Provider::claude), 1u);

    JSONValue call = lastCall();
    EXPECT_THAT(lastArguments(), ElementsAre("status", "--json"));
    EXPECT_EQ(call.find("script")->stringValue(), checkout + "/bin/tessaline");
    EXPECT_EQ(call.find("cwd")->stringValue(), checkout);
    EXPECT_EQ(call.find("input")->boolValue(), false);
    EXPECT_EQ(lastEnv("TESSA_LOG_LEVEL"), "warn");
    EXPECT_EQ(lastEnv("HOME"), homePath());
    EXPECT_EQ(lastEnv("PATH"), environment.searchPath);
    EXPECT_EQ(lastEnv("LANG"), "cs_CZ.UTF-8");
}

TEST_F(BotCLITest, ACheckoutPathWithATrailingSlashDoesNotDoubleIt) {
    // Joined as it stands, this path would give a script path with two slashes before bin. The
    // recorded path must be the same as for the checkout without the slash.
    environment.repoPath = checkout + "/";
    await(cli().run(BotCLI::resumeCommand()));
    EXPECT_EQ(lastCall().find("script")->stringValue(), checkout + "/bin/tessaline");
}

TEST_F(BotCLITest, StatusFailsOnAnyOtherEndingEvenWithAReadableAnswer) {
    // The answer on standard output is complete and readable, so the exit code alone has to cause
    // the failure.
    scenario(
        R"({"commands": {"status": {"stdout": "{\"config\":{}}\n", "stderr": "first\nboom\n", "exit": 1}}})");
    try {
        await(cli().status());
        // FAIL records the failure and returns from the test, so a command that wrongly succeeds
        // cannot pass by skipping the catch block. An exception of another type is not caught here
        // and fails the test too. The same pattern serves the failure tests below.
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "status --json");
        EXPECT_EQ(failure.result.ending, ProcessEnding::exited(1));
        // The text is built from the command with its arguments, the ending and the error output.
        // The line break inside the error output stays, the one at its end goes.
        EXPECT_STREQ(failure.what(), "tessaline status --json skončil s kódem 1: first\nboom");
        EXPECT_EQ(failure.description(), failure.what());
    }
}

TEST_F(BotCLITest, StatusWithAnUnreadableAnswerFailsWithTheParserError) {
    scenario(R"({"commands": {"status": {"stdout": "not json\n"}}})");
    // With exit code 0 there is no failed run to report, so the parser's own exception reaches the
    // caller and is not wrapped in a Failure.
    EXPECT_THROW(await(cli().status()), JSONParseError);
}

TEST_F(BotCLITest, ACommandPastItsTimeOutFails) {
    scenario(R"({"commands": {"resume": {"hang": true}}})");
    try {
        // The command never ends by itself, so the limit of 1 second decides how long this test
        // takes.
        await(cli().run({"resume"}, 1));
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "resume");
        // The ending carries the limit it ran into, and the message takes its number from there:
        // timedOut(1) becomes "do 1 s".
        EXPECT_EQ(failure.result.ending, ProcessEnding::timedOut(1));
        EXPECT_THAT(failure.what(), HasSubstr("tessaline resume nedoběhl do 1 s"));
    }
}

TEST_F(BotCLITest, ABotThatIgnoresTheTerminationStillEnds) {
    // SIGTERM alone does not end this process, so the runner has to go on to something stronger;
    // if it did not, the await below would not come back. The reported ending is still the
    // time-out, and not the signal that finally worked.
    scenario(R"({"commands": {"stop": {"hang": true, "ignoreTerm": true}}})");
    try {
        await(cli().run(BotCLI::PlainCommand{{"stop"}, 1}));
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "stop");
        EXPECT_EQ(failure.result.ending, ProcessEnding::timedOut(1));
    }
}

TEST_F(BotCLITest, ANodeThatCannotRunIsAProcessError) {
    // Nothing is created at this path. As no process starts, there is no ending or output to
    // report, which is why the error is a SubprocessError and not a Failure.
    environment.nodePath = homePath() + "/no-node";
    try {
        await(cli().status());
        FAIL() << "no failure";
    } catch (const SubprocessError& error) {
        EXPECT_EQ(error.description(), homePath() + "/no-node není spustitelný soubor");
    }
}

TEST_F(BotCLITest, WithoutTheCheckoutNoCommandStartsAndTheFailureNamesIt) {
    // Node records every start it is asked for, whether the checkout is there or not.
    const std::string started = homePath() + "/node-started";
    environment.nodePath = homePath() + "/node";
    // The wrapper appends one line for each start and then replaces itself with the usual Node,
    // passing its arguments on unchanged. A start therefore leaves a trace even if the bot script
    // fails right afterwards.
    writeText(environment.nodePath,
              "#!/bin/sh\necho started >> '" + started + "'\nexec '" + fakeBin + "/node' \"$@\"\n");
    // A file written through a stream is not executable, and without this step the commands would
    // fail because of Node and not because of the missing folder.
    std::filesystem::permissions(environment.nodePath, std::filesystem::perms::owner_all);
    const std::string missing = homePath() + "/Work/tessaline";
    environment.repoPath = missing;
    const std::string expected = "Složka bota " + missing + " neexistuje.";
    // The entries go through different methods of BotCLI, so the check for the folder has to hold
    // on each of these ways in. The closures capture by reference and build their BotCLI only when
    // run.
    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"status", [&] { await(cli().status()); }},
        {"provider status", [&] { await(cli().providerStatus()); }},
        {"accounts", [&] { await(cli().accounts()); }},
        {"projects", [&] { await(cli().projects()); }},
        {"notify test", [&] { await(cli().notifyTest()); }},
        {"review", [&] { await(cli().review(42, std::nullopt, false)); }},
        {"resume", [&] { await(cli().run(BotCLI::resumeCommand())); }},
    };
    for (const auto& [name, run] : commands) {
        try {
            run();
            // Unlike FAIL, ADD_FAILURE lets the loop go on, so one run of the test names each
            // command that started without its folder.
            ADD_FAILURE() << name << ": no failure";
        } catch (const SubprocessError& error) {
            EXPECT_EQ(error.description(), expected) << name;
        }
    }
    // Checked after the whole loop: a single start by one of the commands would have left the file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(started)) << readText(started);
    // A file where the folder should be is no checkout either.
    writeText(missing, "");
    // writeText has just created the parent folder and a plain file under the checkout's name, so
    // a test for mere existence would let this one through.
    EXPECT_THROW(await(cli().status()), SubprocessError);
    EXPECT_FALSE(std::filesystem::exists(started));
    // Once it is there, the same Node runs.
    environment.repoPath = checkout;
    await(cli().status());
    // Exactly one line proves that the wrapper does record a start, which gives the earlier checks
    // for a missing file their meaning, and that the refused commands added none.
    EXPECT_EQ(readText(started), "started\n");
}

TEST_F(BotCLITest, DryRunReadsTheQueueInBothForms) {
    DryRunReport report = await(cli().dryRun());
    EXPECT_THAT(lastArguments(), ElementsAre("tick", "--dry-run", "--json"));
    ASSERT_EQ(report.decisions.size(), 4u);
    EXPECT_EQ(report.decisions[0].iid, 101);
    EXPECT_EQ(report.decisions[0].action, "go");
    EXPECT_EQ(report.eligible(), 2u);
    EXPECT_TRUE(report.generatedAt.has_value());

    // The second form sends the same arguments but hands back the raw result, so the caller has
    // the output and the ending and does the parsing; the same four decisions come out.
    ProcessResult plain = await(cli().dryRunResult());
    EXPECT_THAT(lastArguments(), ElementsAre("tick", "--dry-run", "--json"));
    EXPECT_EQ(DryRunReport::parse(plain.stdout).decisions.size(), 4u);
    EXPECT_EQ(BotCLI::dryRunCommand().timeout, 300);
}

TEST_F(BotCLITest, ProviderStatusFindsTheFakeTools) {
    ProviderStatusReport report = await(cli().providerStatus());
    EXPECT_THAT(lastArguments(), ElementsAre("provider", "status", "--json"));
    // The claude part of the report is optional and must be there before it is dereferenced, while
    // the codex part is a plain member.
    ASSERT_TRUE(report.claude.has_value());
    EXPECT_TRUE(report.claude->installed);
    EXPECT_EQ(report.claude->version, "2.1.4 (Claude Code)");
    EXPECT_TRUE(report.codex.installed);
    EXPECT_EQ(report.codex.loggedIn, false);
    // A folder under the temporary home shows that the answer follows the HOME handed to the bot
    // and not the account that runs the tests.
    EXPECT_EQ(report.codex.home, homePath() + "/.codex-tessa");
}

TEST_F(BotCLITest, ProjectsReadsTheReport) {
    ProjectChoices choices = await(cli().projects());
    EXPECT_THAT(lastArguments(), ElementsAre("projects", "--json"));
    ASSERT_FALSE(choices.projects.empty());
    // The report lists projects to choose from, and watched() narrows them to those the bot
    // already reviews: the same single key that the status report names.
    ASSERT_EQ(choices.watched().size(), 1u);
    EXPECT_EQ(choices.watched()[0].key, "loomfield/loomfield");
}

TEST_F(BotCLITest, AccountsAndDiscoveredLogins) {
    AccountsReport accounts = await(cli().accounts());
    EXPECT_THAT(lastArguments(), ElementsAre("accounts", "--json"));
    ASSERT_EQ(accounts.accounts.size(), 1u);
    EXPECT_EQ(accounts.accounts[0].id, "default");
    // An account that does not work is still listed, with ok set to false, and does not make the
    // command fail.
    EXPECT_FALSE(accounts.accounts[0].ok);
    EXPECT_TRUE(accounts.discovered.empty());

    AccountsReport discovered = await(cli().discoverAccounts());
    EXPECT_THAT(lastArguments(), ElementsAre("accounts", "--discover", "--json"));
    ASSERT_EQ(discovered.addable().size(), 1u);
    // The source named here is the word that a later AccountRequest::Token::login passes on after
    // --token-from.
    EXPECT_EQ(discovered.addable()[0].tokenSource, "glab");
}

TEST_F(BotCLITest, ModelsOfEachProvider) {
    ModelCatalog claude = await(cli().models(Provider::claude));
    // Claude is the provider the bot assumes, so its request carries no --provider; asking for the
    // other one adds the option at the end.
    EXPECT_THAT(lastArguments(), ElementsAre("models", "--json"));
    EXPECT_EQ(claude.provider, Provider::claude);
    ASSERT_TRUE(claude.defaultEntry().has_value());
    EXPECT_EQ(claude.defaultEntry()->value, "sonnet");

    ModelCatalog codex = await(cli().models(Provider::codex));
    EXPECT_THAT(lastArguments(), ElementsAre("models", "--json", "--provider", "codex"));
    EXPECT_EQ(codex.provider, Provider::codex);
    EXPECT_EQ(codex.codexVersion, "0.98.0");
}

TEST_F(BotCLITest, NotifyTestRunsTheApplicationsNotifyCommand) {
    const std::string app = homePath() + "/fake-app";
    const std::string record = homePath() + "/notified";
    // The script writes each argument followed by a bar, which keeps the boundaries visible: the
    // record below can only come from three arguments, the last of them containing spaces.
    writeText(app, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    qputenv("TESSA_NOTIFY_APP", app.c_str());

    NotificationTestReport report = await(cli().notifyTest());
    EXPECT_THAT(lastArguments(), ElementsAre("notify", "test", "--json"));
    EXPECT_EQ(report, (NotificationTestReport{true, "app", std::nullopt}));
    EXPECT_EQ(readText(record), "--notify|Tessaline|Test notification from the bot|");

    // Writing over the file empties it but leaves its permissions alone, so the script is still
    // executable without setting them again.
    writeText(app,
              "#!/bin/sh\necho 'notifications of Tessaline are turned off in System Settings' >&2\nexit 3\n");
    NotificationTestReport refused = await(cli().notifyTest());
    // The application's exit code 3 does not turn into an exception. It arrives as a report that
    // says not delivered, with the program's error text as the reason.
    EXPECT_FALSE(refused.delivered);
    EXPECT_EQ(refused.reason, "notifications of Tessaline are turned off in System Settings");
}

TEST_F(BotCLITest, TheBotIsToldWhichProgramPostsItsNotifications) {
    const std::string app = homePath() + "/fake-app";
    const std::string record = homePath() + "/notified";
    writeText(app, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    // The application's own environment names another; the environment's program wins.
    qputenv("TESSA_NOTIFY_APP", "/elsewhere/tessaline");
    // Both places now name a program, which is the only setting that can show which of them takes
    // precedence.
    environment.notifyApp = app;

    EXPECT_EQ(await(cli().notifyTest()), (NotificationTestReport{true, "app", std::nullopt}));
    EXPECT_EQ(readText(record), "--notify|Tessaline|Test notification from the bot|");
    EXPECT_EQ(lastEnv("TESSA_NOTIFY_APP"), app);
    // So it is for every command.
    await(cli().status());
    EXPECT_EQ(lastEnv("TESSA_NOTIFY_APP"), app);
    await(cli().review(101, std::nullopt, false));
    EXPECT_EQ(lastEnv("TESSA_NOTIFY_APP"), app);

    // Without a program of its own, nothing is added to what the application has.
    environment.notifyApp.clear();
    await(cli().status());
    EXPECT_EQ(lastEnv("TESSA_NOTIFY_APP"), "/elsewhere/tessaline");
}

TEST_F(BotCLITest, NotifyTestWithAnUnreadableAnswerFailsNamedByItsCommand) {
    // Valid JSON that lacks the delivery result counts as unreadable, even with exit code 0. The
    // failure names the command without --json, whereas a failed status names all its arguments.
    scenario(R"({"commands": {"notify test": {"stdout": "{\"via\":\"app\"}\n", "exit": 0}}})");
    try {
        await(cli().notifyTest());
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "notify test");
        // Without error output the text ends after the exit code, with no colon; the second
        // scenario, which writes to standard error, has the colon and the text after it.
        EXPECT_STREQ(failure.what(), "tessaline notify test skončil s kódem 0");
        EXPECT_EQ(failure.result.stdout, "{\"via\":\"app\"}\n");
        EXPECT_EQ(failure.result.stderr, "");
    }
    scenario(R"({"commands": {"notify test": {"stdout": "nope", "stderr": "boom\n", "exit": 4}}})");
    try {
        await(cli().notifyTest());
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "notify test");
        EXPECT_STREQ(failure.what(), "tessaline notify test skončil s kódem 4: boom");
    }
}

TEST_F(BotCLITest, PauseSendsAtLeastOneMinute) {
    struct Case {
        std::int64_t minutes;
        const char* word;
    };
    // Zero and negative minutes are raised to one, so both 0 and -5 go out as 1m, while 90 passes
    // unchanged as 90m.
    for (Case c : {Case{0, "1m"}, Case{-5, "1m"}, Case{1, "1m"}, Case{90, "90m"}}) {
        await(cli().pause(c.minutes));
        EXPECT_THAT(lastArguments(), ElementsAre("pause", c.word)) << c.minutes;
    }
    auto state = BotState::parse(readText(environment.paths.stateFile()));
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->pausedUntil.has_value());
}

TEST_F(BotCLITest, HumanReviewDoneWithAndWithoutProject) {
    await(cli().humanReviewDone(42, std::nullopt));
    EXPECT_THAT(lastArguments(), ElementsAre("human-review", "done", "42"));
    await(cli().humanReviewDone(7, "group/app"));
    EXPECT_THAT(lastArguments(), ElementsAre("human-review", "done", "7", "--project", "group/app"));

    auto state = BotState::parse(readText(environment.paths.stateFile()));
    ASSERT_TRUE(state.has_value());
    // Without a project the mark is stored under the bare number, and with one under
    // project!number, so the same number in two projects does not collide. Both marks are present
    // after the second command, which shows that it kept what the first had written.
    EXPECT_EQ(state->humanReviewDone.count("42"), 1u);
    EXPECT_EQ(state->humanReviewDone.count("group/app!7"), 1u);
}

TEST_F(BotCLITest, ReviewStreamsItsLogAndPrintsTheRun) {
    std::vector<std::string> lines;
    // The callback runs during the await, once for each log line, and fills `lines` by reference;
    // the vector therefore has to outlive the command.
    ProcessResult result = await(
        cli().review(101, std::nullopt, false, [&](const std::string& line) { lines.push_back(line); }));
    EXPECT_THAT(lastArguments(), ElementsAre("review", "101"));
    // A review is run one level more talkative than the other commands, which use warn, because
    // its log lines are what the callback shows while it works.
    EXPECT_EQ(lastEnv("TESSA_LOG_LEVEL"), "info");
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));

    // Only a lower bound, as the number of log lines is not fixed; the first one is then checked
    // in detail.
    ASSERT_GE(lines.size(), 2u);
    auto first = LogRecord::from(JSONValue::parse(lines.front()));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->msg, "review start");
    EXPECT_EQ(first->iid, 101);
    // Passing lines to the callback does not use them up: the result still holds the error output
    // from its first line on.
    EXPECT_EQ(result.stderr.substr(0, lines.front().size()), lines.front());

    // Log and answer use separate streams: the lines came from standard error, and standard output
    // holds just the record of the run, which can be parsed whole.
    auto run = RunRecord::from(JSONValue::parse(result.stdout));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->iid, 101);
    EXPECT_EQ(run->outcome, "shadow");
    EXPECT_NE(readText(environment.paths.runsFile()).find("\"iid\":101"), std::string::npos);
}

TEST_F(BotCLITest, ReviewArgumentsInOrderAndRefusalsAsResults) {
    ProcessResult result = await(cli().review(5, "group/app", true));
    EXPECT_THAT(lastArguments(), ElementsAre("review", "5", "--project", "group/app", "--rereview"));
    // A review that ends with code 1 comes back as a result and does not throw, unlike status or
    // run. The caller needs the error output to find out which kind of refusal it was.
    EXPECT_EQ(result.ending, ProcessEnding::exited(1));
    auto refusal = ReviewStartRefusal::parseStderr(result.stderr);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(std::holds_alternative<ReviewStartRefusal::NotFound>(refusal->value));

    // The first review has to happen for the second to be refused: only a merge request already
    // reviewed, with nothing new in it, gives this answer to a request for a re-review.
    await(cli().review(102, std::nullopt, false));
    ProcessResult again = await(cli().review(102, std::nullopt, true));
    EXPECT_EQ(again.stderr, "review: 102 does not wait for a re-review (already-reviewed)");
}

TEST_F(BotCLITest, ACancelledReviewLeavesNoJobBehind) {
    // Long enough that the review cannot end by itself before the cancellation reaches it.
    scenario(R"({"reviewSeconds": 30})");
    CancelToken cancel;
    // The task starts here and goes on while waitUntil runs the event loop. The BotCLI that cli()
    // made is gone at the end of this statement, so the running review must not depend on that
    // object.
    auto task = cli().review(102, std::nullopt, false, {}, cancel);
    // Cancelling before the bot has entered its job would leave nothing to clean up, and the last
    // check would pass without proving anything. An absent or unreadable state counts as not yet
    // and is simply read again.
    ASSERT_TRUE(waitUntil([&] {
        auto state = BotState::parse(readText(environment.paths.stateFile()));
        return state && state->inProgress.size() == 1;
    }));
    cancel.cancel();
    ProcessResult result = await(std::move(task));
    // Ending by SIGTERM shows that the review was interrupted and did not run its 30 seconds; the
    // empty list below shows that the bot took its job out of the state before it went.
    EXPECT_EQ(result.ending, ProcessEnding::signaled(SIGTERM));
    auto state = BotState::parse(readText(environment.paths.stateFile()));
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->inProgress.empty());
}

TEST_F(BotCLITest, PublishReadsTheAnswerWithTheEnding) {
    // Publishing posts a review that already exists, so one has to be made first.
    ProcessResult review = await(cli().review(101, std::nullopt, false));
    ASSERT_EQ(review.ending, ProcessEnding::exited(0));

    PublishOutcome posted = await(cli().publish(101, std::nullopt));
    EXPECT_THAT(lastArguments(), ElementsAre("publish", "101", "--json"));
    ASSERT_TRUE(std::holds_alternative<PublishOutcome::Posted>(posted.value));
    EXPECT_EQ(std::get<PublishOutcome::Posted>(posted.value).noteId, 9101);

    // The same merge request, this time with its project named, is recognised as already posted.
    // The refusal is one of the outcomes publish returns and not an exception.
    PublishOutcome refused = await(cli().publish(101, "loomfield/loomfield"));
    EXPECT_THAT(lastArguments(), ElementsAre("publish", "101", "--project", "loomfield/loomfield", "--json"));
    ASSERT_TRUE(std::holds_alternative<PublishOutcome::Refused>(refused.value));
    EXPECT_EQ(std::get<PublishOutcome::Refused>(refused.value).reason, "already-posted");
}

TEST_F(BotCLITest, AnUnreadablePublishAnswerCarriesTheReadersReason) {
    // The answer contradicts the ending: it says posted while the exit code is 1. Neither is
    // believed over the other, and the call fails.
    scenario(
        R"({"commands": {"publish": {"stdout": "{\"posted\":true}\n", "stderr": "forge down\n", "exit": 1}}})");
    try {
        await(cli().publish(3, "g/r"));
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "publish 3 --project g/r --json");
        // The first line is the usual failure text with the error output, and the second says why
        // the answer could not be accepted, so both causes reach the user.
        EXPECT_STREQ(
            failure.what(),
            "tessaline publish 3 --project g/r --json skončil s kódem 1: forge down\n"
            "Odpověď bota o odeslání nejde přečíst: odpověď říká odesláno, příkaz ale skončil s kódem 1");
    }
}

TEST_F(BotCLITest, ValidateAnswersTheReportWhateverTheStatus) {
    const std::string file = homePath() + "/candidate.json";
    ConfigValidation missing = await(cli().validate(file));
    EXPECT_THAT(lastArguments(), ElementsAre("config", "validate", "--json", "--config", file));
    // A configuration that does not exist is reported as valid with nothing found and no problems,
    // so callers must look at configFound to tell it from a checked file.
    EXPECT_EQ(missing, (ConfigValidation{true, false, {}}));

    // Two mistakes in different parts of the file, to show that the bot goes on after the first
    // and that the reader keeps the order of the problems.
    writeText(file, R"({"post": {"mode": "loud"}, "projects": [{"path": ""}]})");
    ConfigValidation rejected = await(cli().validate(file));
    EXPECT_FALSE(rejected.ok);
    EXPECT_TRUE(rejected.configFound);
    EXPECT_THAT(rejected.problems, ElementsAre("post.mode: must be \"live\" or \"shadow\"",
                                               "projects[0].path: must be a non-empty string"));

    // Exit code 0 with no output is not taken for a valid configuration: without a report the call
    // fails. The failure names the command without its options.
    scenario(R"({"commands": {"config validate": {"stdout": "", "exit": 0}}})");
    try {
        await(cli().validate(file));
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "config validate");
        EXPECT_STREQ(failure.what(), "tessaline config validate skončil s kódem 0");
        EXPECT_EQ(failure.result.stdout, "");
    }
}

// Tokens: only on standard input, never in the arguments, calls.jsonl or any
// failure text.
constexpr const char* token = "glpat-Secret_Value-123";

TEST_F(BotCLITest, AddAccountSendsThePastedTokenOnStandardInputOnly) {
    AccountRequest request{"gitlab", "gitlab.example.cz", "  jan ", std::nullopt,
                           AccountRequest::Token::pasted()};
    // The token comes with blanks in front and a line break behind, as happens when pasting. The
    // file checked below holds the bare token and a single line break, and the padded user name is
    // trimmed in the arguments in the same way.
    std::optional<std::string> id = await(cli().addAccount(request, std::string("  ") + token + "\n"));
    EXPECT_EQ(id, "gitlab");
    EXPECT_THAT(lastArguments(), ElementsAre("accounts", "add", "--forge", "gitlab", "--host",
                                             "gitlab.example.cz", "--user", "jan", "--token-stdin"));
    EXPECT_EQ(lastCall().find("input")->boolValue(), true);
    EXPECT_EQ(readText(environment.paths.configDir + "/tokens/gitlab"), std::string(token) + "\n");
    // An exact comparison with read and write for the owner, so a permission for the group or for
    // others would fail it as well.
    EXPECT_EQ(std::filesystem::status(environment.paths.configDir + "/tokens/gitlab").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    AccountsReport accounts = await(cli().accounts());
    ASSERT_EQ(accounts.accounts.size(), 1u);
    EXPECT_TRUE(accounts.accounts[0].ok);
    // Searches the raw text of the whole record, so the token would be found in the environment or
    // any other recorded field, and not just in the arguments.
    EXPECT_THAT(callsText(), Not(HasSubstr(token)));
}

TEST_F(BotCLITest, AddAccountRefusesABlankPastedTokenBeforeRunning) {
    AccountRequest request{"gitlab", "gitlab.com", std::nullopt, std::nullopt,
                           AccountRequest::Token::pasted()};
    // No token at all and one made only of white space are refused alike, with the same text.
    for (std::optional<std::string> blank :
         {std::optional<std::string>(), std::optional<std::string>(" \n\t")}) {
        try {
            await(cli().addAccount(request, blank));
            FAIL() << "no failure";
        } catch (const SubprocessError& error) {
            EXPECT_EQ(error.description(), "token účtu je prázdný");
        }
    }
    // The call log is still empty, so the refusal came before a process was started.
    EXPECT_TRUE(calls().empty());
}

TEST_F(BotCLITest, AddAccountMasksTheTokenInEveryFailureText) {
    // Makes the bot repeat what it read on standard input in both of its outputs, the worst case
    // for a token that must not be shown.
    scenario(R"({"commands": {"accounts add": {"echoInput": true}}})");
    AccountRequest request{"gitlab", "gitlab.com", std::nullopt, "work", AccountRequest::Token::pasted()};
    try {
        await(cli().addAccount(request, token));
        FAIL() << "no failure";
    } catch (const BotCLI::Failure& failure) {
        EXPECT_EQ(failure.command, "accounts add --forge gitlab --host gitlab.com --id work --token-stdin");
        // The output stored in the failure is masked as well, and not only the message made from
        // it, because callers may show or log either one.
        EXPECT_EQ(failure.result.stdout, "checking token ***\n");
        EXPECT_EQ(failure.result.stderr, "accounts add: the forge refused the token ***");
        EXPECT_STREQ(failure.what(),
                     "tessaline accounts add --forge gitlab --host gitlab.com --id work "
                     "--token-stdin skončil s kódem 1: accounts add: the forge refused the token ***");
        EXPECT_THAT(failure.what(), Not(HasSubstr(token)));
    }
    EXPECT_THAT(callsText(), Not(HasSubstr(token)));
}

TEST_F(BotCLITest, AddAccountMasksTokensWithLineBreaksTabsAndDashes) {
    scenario(R"({"commands": {"accounts add": {"echoInput": true}}})");
    AccountRequest request{"gitlab", "gitlab.com", std::nullopt, "work", AccountRequest::Token::pasted()};
    // One token and the parts of it that could appear alone once it is broken over lines.
    struct Case {
        std::string token;
        std::vector<std::string> lines; // the pieces that must not show either
    };
    // The cases cover each kind of line break, an empty line in the middle, tabs and leading
    // dashes. For tokens with breaks, the parts are listed too: the last one splits into
    // "-\tglpat-seven" and "-x-secret", and masking only the full text would miss a part printed
    // alone.
    const Case cases[] = {
        {"glpat-one\r\nsecondhalf", {"glpat-one", "secondhalf"}},
        {"glpat-two\nsecondhalf", {"glpat-two", "secondhalf"}},
        {"glpat-three\rsecondhalf", {"glpat-three", "secondhalf"}},
        {"glpat-four\n\nsecondhalf", {"glpat-four", "secondhalf"}},
        {"glpat\tfive\tsecret", {}},
        {"--glpat-six-secret", {}},
        {"-\tglpat-seven\r\n\r\n-x-secret", {"-\tglpat-seven", "-x-secret"}},
    };
    for (const Case& c : cases) {
        try {
            await(cli().addAccount(request, c.token));
            ADD_FAILURE() << "no failure";
        } catch (const BotCLI::Failure& failure) {
            std::vector<std::string> secrets = c.lines;
            // The full token is looked for as well; in the cases without line breaks it is the
            // only text to check.
            secrets.push_back(c.token);
            for (const std::string& secret : secrets) {
                EXPECT_THAT(failure.what(), Not(HasSubstr(secret))) << c.token;
                EXPECT_THAT(failure.result.stdout, Not(HasSubstr(secret))) << c.token;
                EXPECT_THAT(failure.result.stderr, Not(HasSubstr(secret))) << c.token;
            }
            // Shows that the bot's own words survive the masking and that the token was indeed
            // printed at this place. Without it, an empty failure text would pass the checks
            // above.
            EXPECT_THAT(failure.what(), HasSubstr("the forge refused the token ***")) << c.token;
        }
    }
}

TEST_F(BotCLITest, AddAccountFromALoginRunsWithoutInput) {
    // The token is taken from a login of the named tool, so none is handed over here. The missing
    // token that is refused for a pasted request is the normal case for this one.
    AccountRequest request{"gitlab", "gitlab.com", "demo", std::nullopt,
                           AccountRequest::Token::login("glab")};
    std::optional<std::string> id = await(cli().addAccount(request, std::nullopt));
    EXPECT_EQ(id, "gitlab");
    EXPECT_THAT(lastArguments(), ElementsAre("accounts", "add", "--forge", "gitlab", "--host", "gitlab.com",
                                             "--user", "demo", "--token-from", "glab"));
    // The bot gets no input, so it cannot end up waiting for a token that never comes.
    EXPECT_EQ(lastCall().find("input")->boolValue(), false);
}

TEST_F(BotCLITest, AddAccountAnswersTheLastWordOfTheLastLine) {
    struct Case {
        const char* stdout;
        std::optional<std::string> id;
    };
    AccountRequest request{"github", "github.com", std::nullopt, std::nullopt,
                           AccountRequest::Token::login("gh")};
    // Blank lines at the end are skipped, then the last word of the last line left is taken:
    // "stored", then "id: a  b   c " gives c. Output without a word gives no id, and that is not a
    // failure.
    for (Case c : {Case{"gh-work\\n\\n\\n", "gh-work"}, Case{"", std::nullopt},
                   Case{"\\n  \\n", std::nullopt}, Case{"stored\\nid: a  b   c \\n", "c"}}) {
        // The doubled backslashes in the cases put a JSON escape into the scenario file; it
        // becomes a real line break only when the scenario is parsed.
        scenario(std::string(R"({"commands": {"accounts add": {"stdout": ")") + c.stdout + "\"}}}");
        EXPECT_EQ(await(cli().addAccount(request, std::nullopt)), c.id) << c.stdout;
    }
}

TEST_F(BotCLITest, StoreJiraTokenAnswersTheBotsResult) {
    JiraTokenRequest request{"firma.atlassian.net", "jan@firma.cz", "ABC"};
    // The blanks around the token are there to be trimmed, as with an account token.
    JiraTokenResult result = await(cli().storeJiraToken(request, std::string(" ") + token + " "));
    EXPECT_THAT(lastArguments(), ElementsAre("tickets", "token", "--site", "firma.atlassian.net", "--user",
                                             "jan@firma.cz", "--project", "ABC", "--token-stdin", "--json"));
    EXPECT_EQ(lastCall().find("input")->boolValue(), true);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.verified);
    EXPECT_EQ(result.message(), "Token je ověřený a uložený (projekt Project ABC).");
    EXPECT_THAT(readText(environment.paths.configDir + "/jira-tokens/firma.atlassian.net"), HasSubstr(token));
    EXPECT_THAT(callsText(), Not(HasSubstr(token)));

    try {
        // White space alone is refused before the bot runs, as a SubprocessError, although
        // failures of the bot itself come back from this method as a JiraTokenResult.
        await(cli().storeJiraToken(request, " \n"));
        FAIL() << "no failure";
    } catch (const SubprocessError& error) {
        EXPECT_EQ(error.description(), "token je prázdný");
    }
}

TEST_F(BotCLITest, StoreJiraTokenTurnsAFailedRunIntoAMaskedProblem) {
    JiraTokenRequest request{"firma.atlassian.net", "jan@firma.cz", "ABC"};
    const std::string longLine(250, 'x');
    // The error output starts with an empty line and continues after the interesting one. The
    // problem is the first line with text in it, trimmed and masked: "  rejected ", the token and
    // two blanks become "rejected ***".
    scenario(std::string(R"({"commands": {"tickets token": {"stdout": "", "stderr": "\n  rejected )") +
             token + R"(  \nsecond\n", "exit": 2}}})");
    JiraTokenResult failed = await(cli().storeJiraToken(request, token));
    EXPECT_EQ(failed,
              (JiraTokenResult{false, std::nullopt, false, std::nullopt, std::nullopt, "rejected ***"}));

    scenario(R"({"commands": {"tickets token": {"stdout": "", "stderr": ")" + longLine +
             R"(\n", "exit": 2}}})");
    JiraTokenResult cut = await(cli().storeJiraToken(request, token));
    // A line of 250 characters is cut to its first 200, and the ellipsis is added after them, so
    // the limit applies to the kept text.
    EXPECT_EQ(cut.problem, std::string(200, 'x') + "…");

    // A readable answer takes precedence over the exit code: its own problem is used although the
    // command ended with 1. The token is masked in text taken from the answer too.
    scenario(std::string(R"({"commands": {"tickets token": {"stdout": "{\"ok\":false,\"problem\":\"bad )") +
             token + R"(\"}", "exit": 1}}})");
    JiraTokenResult answered = await(cli().storeJiraToken(request, token));
    EXPECT_EQ(answered.problem, "bad ***");
    EXPECT_EQ(answered.message(), "bad ***. Vložte token znovu.");

    scenario(R"({"commands": {"tickets token": {"stdout": "nonsense", "exit": 0}}})");
    JiraTokenResult silent = await(cli().storeJiraToken(request, token));
    // With neither a readable answer nor error output there is no line to quote, so the general
    // failure text stands in as the problem.
    EXPECT_EQ(silent.problem, "tessaline tickets token skončil s kódem 0");

    // Not an exit: the failure text, never the first line, and still masked.
    scenario(std::string(R"({"commands": {"tickets token": {"stdout": "", "stderr": "leaked )") + token +
             R"(\n", "signal": "SIGTERM"}}})");
    JiraTokenResult killed = await(cli().storeJiraToken(request, token));
    EXPECT_EQ(killed.problem, "tessaline tickets token byl ukončen signálem SIGTERM (15): leaked ***");
    EXPECT_THAT(callsText(), Not(HasSubstr(token)));
}

TEST_F(BotCLITest, PlainCommandsOfTheModel) {
    await(cli().run(BotCLI::stopCommand()));
    EXPECT_THAT(lastArguments(), ElementsAre("stop"));
    auto state = BotState::parse(readText(environment.paths.stateFile()));
    ASSERT_TRUE(state.has_value());
    // Read back from the bot's state file, so the command is judged by its effect and not only by
    // its arguments.
    EXPECT_TRUE(state->isStopped());

    await(cli().run(BotCLI::startCommand()));
    EXPECT_THAT(lastArguments(), ElementsAre("start"));
    await(cli().run(BotCLI::resumeCommand()));
    EXPECT_THAT(lastArguments(), ElementsAre("resume"));

    // Asked for before any review of 102 in this home, so the list of runs is empty; the second
    // request, after a review, finds exactly one.
    ProcessResult detail = await(cli().run(BotCLI::mergeRequestCommand(102, std::nullopt, true)));
    EXPECT_THAT(lastArguments(), ElementsAre("mr", "102", "--json", "--refresh"));
    MergeRequestDetail parsed = MergeRequestDetail::parse(detail.stdout);
    EXPECT_EQ(parsed.mr.iid, 102);
    EXPECT_TRUE(parsed.mr.refreshed);
    EXPECT_TRUE(parsed.runs.empty());

    await(cli().review(102, std::nullopt, false));
    // Parsed from the output of a second process, so the run and its archive have to come from
    // what the review left on disk.
    MergeRequestDetail reviewed = MergeRequestDetail::parse(
        await(cli().run(BotCLI::mergeRequestCommand(102, std::nullopt, false))).stdout);
    ASSERT_EQ(reviewed.runs.size(), 1u);
    EXPECT_TRUE(reviewed.runs[0].archiveExists);
    EXPECT_TRUE(reviewed.runs[0].publishable);
    ASSERT_TRUE(reviewed.runs[0].review.has_value());
    EXPECT_EQ(reviewed.runs[0].review->verdict.recommendation, "HOLD");

    // The comparison covers the time-out as well as the order of the arguments: 30 seconds for a
    // plain request, 90 when the bot is asked to refresh.
    EXPECT_EQ(BotCLI::mergeRequestCommand(3, "g/r", false),
              (BotCLI::PlainCommand{{"mr", "3", "--json", "--project", "g/r"}, 30}));
    EXPECT_EQ(BotCLI::mergeRequestCommand(3, std::nullopt, true).timeout, 90);

    await(cli().run(BotCLI::migrateCommand()));
    EXPECT_THAT(lastArguments(), ElementsAre("config", "migrate", "--explicit"));
    await(cli().run(BotCLI::removeAccountCommand("default", true)));
    EXPECT_THAT(lastArguments(), ElementsAre("accounts", "remove", "default", "--with-projects"));
    // Without the flag the command is just accounts, remove and the id; --with-projects is left
    // out and not sent with a negative value.
    EXPECT_EQ(BotCLI::removeAccountCommand("x", false).arguments.size(), 3u);
}

// A state.json that is there but cannot be read (a folder or a named pipe in
// its place included) or is no JSON object is never taken for an empty
// state: every command that would change it fails at once with one line that
// says so, and the file stays as it was, stop flag, day totals and human
// reviews with it. A missing state is an empty one.
TEST_F(BotCLITest, AStateTheBotCannotReadIsLeftAsItIs) {
    const std::string stateFile = environment.paths.stateFile();
    // The text lacks its last closing brace, which makes it the file cut short. With "}]" after it
    // and "[" in front it becomes a valid array, so the second state fails for its type and not
    // for its syntax.
    const std::string kept = R"({"stoppedAt":"2027-01-15T08:00:00.000Z","daily":{"2027-01-15":{"reviews":3,"costUsd":1.5}},)"
                             R"("humanReviewDone":{"101":"2027-01-15T07:00:00.000Z"})";
    const struct {
        const char* name;
        // Puts the state in place. It runs anew for every command, so each of them meets an
        // untouched state, whatever the previous one did.
        std::function<void()> make;
        std::string why;
    } states[] = {
        {"cut short", [&] { writeText(stateFile, kept); }, "not JSON ("},
        {"no object", [&] { writeText(stateFile, "[" + kept + "}]"); }, "not a JSON object"},
        {"a folder", [&] { std::filesystem::create_directories(stateFile + "/" + "inner"); }, "EISDIR"},
        // Never waited on for a writer, with the state lock held.
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(stateFile.c_str(), 0600), 0); }, "not a regular file"},
    };
    // Seven commands meet four states, which makes 28 runs. The review and the tick are included
    // because they record their jobs in the same file.
    const std::vector<std::vector<std::string>> commands = {
        {"tick"}, {"stop"}, {"start"}, {"pause", "1h"}, {"resume"}, {"human-review", "done", "101"}, {"review", "102"},
    };
    // Run throws for an ending other than success, and this turns both ways out into a plain
    // result, so refused and successful commands can be checked alike.
    const auto ended = [&](const std::vector<std::string>& command) {
        try {
            return await(cli().run(command, 60));
        } catch (const BotCLI::Failure& failure) {
            return failure.result;
        }
    };
    for (const auto& state : states) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(state.name) + ": " + ::testing::PrintToString(command));
            // remove_all also clears the folder with its content and the pipe, where a plain
            // remove would fail on a folder that is not empty.
            std::filesystem::remove_all(stateFile);
            state.make();
            // Describes what stands at the path without opening a folder or a pipe. Reading the
            // pipe as a file would wait for a writer and hang the test itself.
            const auto as = [&] {
                if (std::filesystem::is_directory(stateFile)) return std::string("<folder>");
                if (std::filesystem::is_fifo(stateFile)) return std::string("<pipe>");
                return readText(stateFile);
            };
            const std::string before = as();
            const ProcessResult result = ended(command);
            // A command that waited on the pipe would end as timed out after 60 seconds, so the
            // exact ending also proves that it gave up by itself.
            EXPECT_EQ(result.ending, ProcessEnding::exited(1));
            // One line, in the words of the bot's own refusals.
            EXPECT_THAT(result.stderr, ::testing::StartsWith("tessaline: cannot read " + stateFile + ": "));
            EXPECT_THAT(result.stderr, HasSubstr(state.why));
            EXPECT_THAT(result.stderr, ::testing::EndsWith("; left as it is"));
            // Not even a line break at the end is accepted, which keeps the refusal to one line.
            EXPECT_EQ(result.stderr.find('\n'), std::string::npos) << result.stderr;
            EXPECT_EQ(as(), before);
            // A refused command must not leave the lock behind, or the next tick would find it
            // taken.
            EXPECT_FALSE(std::filesystem::exists(environment.paths.tickLock()));
        }
    }
    // No state yet: the command starts from an empty one.
    std::filesystem::remove_all(stateFile);
    // Goes through the same helper as the refusals, so an unexpected failure shows its error
    // output in the check below.
    const ProcessResult stopped = ended({"stop"});
    EXPECT_EQ(stopped.ending, ProcessEnding::exited(0)) << stopped.stderr;
    const auto state = BotState::parse(readText(stateFile));
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->isStopped());
}

TEST_F(BotCLITest, TickHoldsItsLockAndWritesTheBotsFiles) {
    // Long enough for the lock to be seen from outside while the tick is still working.
    scenario(R"({"reviewSeconds": 1})");
    // A tick is the agent's command, not the application's: run it the same way.
    auto task = cli().run({"tick"}, 60);
    const std::string pidFile = environment.paths.tickLock() + "/pid";
    // Not a fatal check: leaving the test here would drop a task whose process is still running,
    // so it goes on to the await in any case.
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(pidFile); }));
    await(std::move(task));
    EXPECT_FALSE(std::filesystem::exists(environment.paths.tickLock()));
    // Two runs are written for four decisions in the queue, which fits the two that the dry run
    // reports as eligible; the usage entry below counts the same two jobs.
    EXPECT_EQ(RunsLog::parse(readText(environment.paths.runsFile())).size(), 2u);
    EXPECT_EQ(DryRunReport::parse(readText(environment.paths.queueFile())).decisions.size(), 4u);
    std::vector<JSONValue> usage = JSONValue::parseLines(readText(environment.paths.usageFile()));
    ASSERT_EQ(usage.size(), 1u);
    auto entry = UsageEntry::from(usage[0]);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->label, "tick");
    EXPECT_EQ(entry->jobCount, 2);
    // The usage is measured on both sides of the tick, and an entry with one side missing could
    // not show what the jobs used.
    EXPECT_TRUE(entry->before.has_value());
    EXPECT_TRUE(entry->after.has_value());
    auto state = BotState::parse(readText(environment.paths.stateFile()));
    ASSERT_TRUE(state.has_value());
    // The jobs were entered in the state while they ran, so an empty list here means that the tick
    // removed them when it was done.
    EXPECT_TRUE(state->inProgress.empty());
}

} // namespace
