// A model in a temporary home with the default XDG layout, driving the
// stand-in bot, with a clock, launchctl answers and a folder watcher that the
// test controls.
#pragma once

#include "control/await.h"
#include "control/scoped_environment.h"
#include "model/app_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace tessaline {

// Reaches the model's private parts that only its own actions write.
struct AppModelTestAccess {
    AppModel& model;
    void periodicPass() { model.periodicPass(); }
    // The look at the agent that refreshAgent starts, to be awaited.
    QCoro::Task<> askAgent() { return model.askAgent(model.environment_.label); }
    void startWatching() { model.startWatching(); }
    void setState(std::optional<BotState> state) { model.assign(model.state_, std::move(state), &AppModel::stateChanged); }
    void setRuns(std::vector<RunRecord> runs) { model.setRuns(std::move(runs)); }
    void setReport(std::optional<StatusReport> report) { model.setReport(std::move(report)); }
    void setAgentLoaded(std::optional<bool> loaded) {
        model.assign(model.agentLoaded_, loaded, &AppModel::agentLoadedChanged);
    }
    void setPendingStop(std::optional<AppModel::PendingStop> stop) {
        model.assign(model.plan_.pendingStop, stop, &AppModel::pendingStopChanged);
    }
    void setQueue(std::optional<DryRunReport> queue) { model.assign(model.queue_, std::move(queue), &AppModel::queueChanged); }
    void setTickQueue(std::optional<DryRunReport> queue) {
        model.assign(model.tickQueue_, std::move(queue), &AppModel::tickQueueChanged);
    }
    void setQueueFetchedAt(std::optional<Date> at) {
        model.assign(model.queueFetchedAt_, at, &AppModel::queueFetchedAtChanged);
    }
    void setReviews(ManualReviews reviews) { model.assign(model.reviews_, std::move(reviews), &AppModel::reviewsChanged); }
    void setTickRunning(bool running) { model.assign(model.tickRunning_, running, &AppModel::tickRunningChanged); }
    std::int64_t periodicPasses() const { return model.periodicPasses_; }
    bool quitSettled() const { return model.plan_.quitSettled; }
    // A load or unload of the agent under way, as the switch sees it.
    void beginAgentChange() { model.beginAgentChange(); }
    void endAgentChange() { model.endAgentChange(); }
    bool sessionEnding() const { return model.sessionEnding_; }
    void cancelReviews() { model.cancelReviews(); }
    bool reportLoading() const { return model.reportTask_.has_value(); }
    bool watching() const { return model.watcher_ != nullptr; }
    // runs.jsonl and queue.json are checked with `clock`, as if never read.
    // The planned reread after a failed read: whether one is planned, in how
    // many milliseconds, and running it now.
    bool rereadPlanned() const { return model.rereadTimer_.isActive(); }
    int rereadInterval() const { return model.rereadTimer_.interval(); }
    void rereadNow() {
        model.rereadTimer_.stop();
        model.reload();
    }
    void setFileClock(const FileChangeCheck::Clock& clock) {
        model.fileClock_ = clock;
        model.runsFile_ = BotFile(true, clock);
        model.queueFile_ = BotFile(true, clock);
    }
};

namespace testing {

inline std::string sourcePath(const std::string& relative) { return std::string(TESSA_SOURCE_DIR) + "/" + relative; }

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Writes beside the target and renames, as the bot does.
void replaceFile(const std::string& path, const std::string& text);

// Lets queued events run for a moment.
void spin(int milliseconds = 50);

// Each change signal of a model, counted.
class SignalLog {
public:
    explicit SignalLog(AppModel& model);
    std::vector<std::string> names() const; // in order, without "changed"
    std::size_t coarse() const { return coarse_; }
    void clear() {
        names_.clear();
        coarse_ = 0;
    }

private:
    std::vector<std::string> names_;
    std::size_t coarse_ = 0;
};

// A watch whose changes the test hands in, from a thread of its own.
struct FakeWatches {
    std::mutex mutex;
    std::vector<std::string> folders;
    FolderChangeHandler handler;
    int created = 0;
    // Delivers one batch from another thread and waits until it was handed over.
    void deliver(const std::vector<std::string>& paths);
};

// Failures that a test brings to reads of the bot's files, as bad luck would
// (no descriptor left, an I/O error, a stale network handle, no access): a
// path fails with its error until it is cleared, or for so many reads.
// Counts the reads of every path. A path whose reads end early (a network
// file system that lost the rest of the file) gives no bytes once opened.
struct ReadFaults {
    void fail(const std::string& path, int error, int times = -1) {
        failing[path] = {std::error_code(error, std::generic_category()), times};
    }
    void endEarly(const std::string& path) { endingEarly.insert(path); }
    void clear() {
        failing.clear();
        endingEarly.clear();
    }
    ssize_t read(const std::string& path, int fd, void* buffer, std::size_t count) const {
        if (endingEarly.contains(path)) return 0;
        return ::read(fd, buffer, count);
    }
    std::error_code operator()(const std::string& path) {
        ++reads[path];
        const auto found = failing.find(path);
        if (found == failing.end()) return {};
        const std::error_code error = found->second.first;
        if (found->second.second > 0 && --found->second.second == 0) failing.erase(found);
        return error;
    }
    std::map<std::string, std::pair<std::error_code, int>> failing;
    std::map<std::string, int> reads;
    std::set<std::string> endingEarly;
};

class ModelTest : public ::testing::Test {
protected:
    ModelTest();
    ~ModelTest() override;

    // A model over the temporary home; the tests build it when they are ready.
    AppModel& makeModel();
    ModelServices services();

    std::string home() const { return home_.path().toStdString(); }
    std::string stateDir() const { return home() + "/.local/state/tessaline"; }
    std::string configDir() const { return home() + "/.config/tessaline"; }
    std::string statePath(const std::string& name) const { return stateDir() + "/" + name; }
    // The bot's calls, one argument list per call, from calls.jsonl.
    std::vector<std::vector<std::string>> botCalls() const;
    int countCalls(const std::vector<std::string>& arguments) const;
    // Runs the stand-in bot to its end.
    void runBot(const std::vector<std::string>& arguments);
    // Waits until the first status load of the model is over.
    void settle();
    // The agent's plist, from the checkout's template, sending the agent's
    // standard error to `logPath`; read by a model made afterwards.
    void writeAgentPlist(const std::string& logPath) const;

    QTemporaryDir home_;
    ScopedEnvironment environment_;
    std::shared_ptr<QSettings> defaults_;
    Date now_ = Date(std::chrono::seconds(1'800'000'000));
    // The zone of the calendar the model is given, asked at each use.
    std::string timeZone_ = "Europe/Prague";
    std::optional<bool> agentAnswer_ = true;
    int agentQuestions_ = 0;
    std::vector<std::vector<std::string>> launchctlCalls_;
    int quits_ = 0;
    std::shared_ptr<FakeWatches> watches_ = std::make_shared<FakeWatches>();
    std::shared_ptr<ReadFaults> readFaults_ = std::make_shared<ReadFaults>();
    bool realWatcher_ = false; // the system's inotify watcher instead of FakeWatches
    std::unique_ptr<AppModel> model_;
};

// A model built and settled, without a status report, for tables of states
// set through the test access.
class SettledModelTest : public ModelTest {
protected:
    void SetUp() override {
        makeModel();
        settle();
        access = std::make_unique<AppModelTestAccess>(AppModelTestAccess{*model_});
        access->setReport(std::nullopt);
    }
    std::unique_ptr<AppModelTestAccess> access;
};

} // namespace testing
} // namespace tessaline
