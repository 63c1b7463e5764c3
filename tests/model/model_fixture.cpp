#include "model_fixture.h"

#include "control/bot_cli.h"
#include "core/json_value.h"
#include "core/launch_agent_plist.h"
#include "core/text.h"

#include <QEventLoop>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace tessaline::testing {

// The rename swaps the finished file in as one step, so a reader of path finds the old text or the
// new, never half of it, and the path gets another inode.
void replaceFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    writeFile(temporary, text);
    std::rename(temporary.c_str(), path.c_str());
}

// Keeps going until the time is up even when no event is pending, so timers and replies that come
// due meanwhile are still handled.
void spin(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The model is the context of each connection, so they end with it; the lambdas write into this
// log, which must outlive the model's last signal.
SignalLog::SignalLog(AppModel& model) {
    QObject::connect(&model, &AppModel::changed, &model, [this] { ++coarse_; });
    // One connection per named signal, by pointer.
#define TESSA_LOG(signal) QObject::connect(&model, &AppModel::signal, &model, [this] { names_.push_back(#signal); })
    // The macro turns its argument into the logged name, so this line pushes "environmentChanged".
    // Names pile up in order of emission, repeats included; a signal not listed here goes
    // unrecorded.
    TESSA_LOG(environmentChanged);
    TESSA_LOG(stateChanged);
    TESSA_LOG(runsChanged);
    TESSA_LOG(dismissedProblemsChanged);
    TESSA_LOG(lastTicketByProjectChanged);
    TESSA_LOG(lastUsageChanged);
    TESSA_LOG(reviewSpendChanged);
    TESSA_LOG(usageByProviderChanged);
    TESSA_LOG(limitNoticeChanged);
    TESSA_LOG(weeklyBudgetNoticeChanged);
    TESSA_LOG(recentErrorsChanged);
    TESSA_LOG(tickRunningChanged);
    TESSA_LOG(agentLoadedChanged);
    TESSA_LOG(reportChanged);
    TESSA_LOG(reportErrorChanged);
    TESSA_LOG(catalogByProviderChanged);
    TESSA_LOG(catalogErrorByProviderChanged);
    TESSA_LOG(providerStatusChanged);
    TESSA_LOG(providerStatusErrorChanged);
    TESSA_LOG(queueChanged);
    TESSA_LOG(tickQueueChanged);
    TESSA_LOG(tickQueueErrorChanged);
    TESSA_LOG(reviewsChanged);
    TESSA_LOG(pendingStopChanged);
    TESSA_LOG(togglingChanged);
    TESSA_LOG(noticeChanged);
    TESSA_LOG(clockChanged);
#undef TESSA_LOG
}

std::vector<std::string> SignalLog::names() const { return names_; }

void FakeWatches::deliver(const std::vector<std::string>& paths) {
    FolderChangeHandler copy;
    {
        // Held only for the copy: a handler that drops the watch enters ~FakeWatch, which takes
        // this mutex too and would deadlock if it were still held.
        std::lock_guard lock(mutex);
        copy = handler;
    }
    ASSERT_TRUE(copy) << "nothing is watched";
    // The handler runs on a second thread and has returned once join does; anything it queued for
    // the main thread still needs the event loop to run.
    std::thread([copy, paths] { copy(paths); }).join();
}

namespace {

// Its lifetime is the watching: once it is destroyed, the handler is empty and deliver fails the
// test.
class FakeWatch : public FolderWatch {
public:
    explicit FakeWatch(std::shared_ptr<FakeWatches> watches) : watches_(std::move(watches)) {}
    ~FakeWatch() override {
        std::lock_guard lock(watches_->mutex);
        watches_->handler = nullptr;
        watches_->folders.clear();
    }

private:
    std::shared_ptr<FakeWatches> watches_;
};

} // namespace

ModelTest::ModelTest() {
    environment_.set("HOME", home());
    environment_.unset("XDG_CONFIG_HOME");
    environment_.unset("XDG_STATE_HOME");
    environment_.unset("TESSA_STANDIN_SCENARIO");
    environment_.unset("TESSA_STANDIN_CALLS");
    environment_.set("PATH", sourcePath("testing/bin") + ":/usr/bin:/bin");
    std::filesystem::create_directories(stateDir());
    std::filesystem::create_directories(configDir());
    defaults_ = std::make_shared<QSettings>(QString::fromStdString(home() + "/app-settings.ini"), QSettings::IniFormat);
    defaults_->setValue("repoPath", QString::fromStdString(sourcePath("testing/bot")));
    defaults_->setValue("nodePath", QString::fromStdString(sourcePath("testing/bin/node")));
    defaults_->setValue("agentLabel", "cz.test.tessaline");
}

ModelTest::~ModelTest() {
    if (model_ && model_->reportError() == std::nullopt) {
        // Let a status load still running end before the home goes away.
        waitUntil([&] { return !AppModelTestAccess{*model_}.reportLoading(); }, 60);
    }
    // Destroyed here, while the members its service lambdas reach through this still exist.
    model_.reset();
}

// The lambdas read now_, timeZone_ and agentAnswer_ at each call, so a test may change them under
// a running model; realWatcher_ is read once, here.
ModelServices ModelTest::services() {
    ModelServices services;
    services.now = [this] { return now_; };
    services.calendar = [this] { return Calendar(timeZone_); };
    services.defaults = defaults_;
    services.appVersion = "1.4.0";
    services.probeProcess = probeProcess;
    services.agentLoaded = [this](std::string) -> QCoro::Task<std::optional<bool>> {
        ++agentQuestions_;
        co_return agentAnswer_;
    };
    services.launchctl = [this](std::vector<std::string> arguments) -> QCoro::Task<void> {
        launchctlCalls_.push_back(std::move(arguments));
        co_return;
    };
    auto watches = watches_;
    services.watchFolders = [watches](const std::vector<std::string>& folders,
                                      FolderChangeHandler handler) -> std::unique_ptr<FolderWatch> {
        std::lock_guard lock(watches->mutex);
        watches->folders = folders;
        watches->handler = std::move(handler);
        // Not lowered when a watch ends: watching, dropping and watching again gives 2.
        ++watches->created;
        return std::make_unique<FakeWatch>(watches);
    };
    if (realWatcher_) services.watchFolders = ModelServices::desktop().watchFolders;
    services.readFault = [faults = readFaults_](const std::string& path) { return (*faults)(path); };
    services.fileRead = [faults = readFaults_](const std::string& path, int fd, void* buffer, std::size_t count) {
        return faults->read(path, fd, buffer, count);
    };
    services.quit = [this] { ++quits_; };
    return services;
}

// A second call destroys the earlier model, and references to it dangle.
AppModel& ModelTest::makeModel() {
    model_ = std::make_unique<AppModel>(services());
    return *model_;
}

void ModelTest::settle() {
    ASSERT_TRUE(waitUntil([&] { return !AppModelTestAccess{*model_}.reportLoading(); }));
    spin();
}

void ModelTest::writeAgentPlist(const std::string& logPath) const {
    std::string text = *fileText(sourcePath("testing/bot/contrib/launchd/tessaline.plist.example"));
    std::string escaped;
    // Escaped in one pass into a new string, so the ampersand of an entity is not escaped again:
    // "R&D" gives "R&amp;D".
    for (const char c : logPath) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else escaped += c;
    }
    const std::string defaultLog = "__HOME__/.local/state/tessaline/agent.err";
    // Done before render, while the default path still holds its __HOME__ placeholder; without a
    // match, replace would throw.
    text.replace(text.find(defaultLog), defaultLog.size(), escaped);
    std::filesystem::create_directories(home() + "/Library/LaunchAgents");
    writeFile(home() + "/Library/LaunchAgents/cz.test.tessaline.plist",
              LaunchAgentPlist::render(text, "cz.test.tessaline", home(), sourcePath("testing/bin/node"),
                                       sourcePath("testing/bot")));
}

// No readable call log counts as no calls. A line without argv still gives an entry, an empty one.
std::vector<std::vector<std::string>> ModelTest::botCalls() const {
    std::vector<std::vector<std::string>> calls;
    const auto text = fileText(statePath("standin/calls.jsonl"));
    if (!text) return calls;
    for (const auto& line : JSONValue::parseLines(*text)) {
        std::vector<std::string> arguments;
        if (const auto* argv = line.find("argv")) {
            for (const auto& item : argv->items()) arguments.emplace_back(item.stringValue().value_or(""));
        }
        calls.push_back(std::move(arguments));
    }
    return calls;
}

// The whole list must match in order: {"a"} does not count a call of {"a", "b"}.
int ModelTest::countCalls(const std::vector<std::string>& arguments) const {
    int count = 0;
    for (const auto& call : botCalls()) count += call == arguments;
    return count;
}

// A failed run does not fail the test here; callers must check its effects.
void ModelTest::runBot(const std::vector<std::string>& arguments) {
    std::vector<std::string> copy = arguments;
    const auto environment = model_ ? model_->environment() : BotEnvironment::detect(*defaults_, AppBundle{});
    auto result = await(BotCLI(environment).run(copy, 120));
    (void)result;
}

} // namespace tessaline::testing
