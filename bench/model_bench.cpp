// The application model on the bot's files: a reload whose runs.jsonl holds
// 10^3 or 10^5 runs (only its last MiB is read), a reload with nothing changed, and
// the CPU time of 100 periodic passes when nothing changed.
#include "bench/run_lines.h"
#include "model/app_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tessaline {

struct AppModelTestAccess {
    AppModel& model;
    void periodicPass() { model.periodicPass(); }
    bool loading() const { return model.reportTask_.has_value(); }
};

namespace {

struct Bench {
    QTemporaryDir home;
    std::string stateDir;
    std::unique_ptr<AppModel> model;

    Bench() {
        const std::string root = home.path().toStdString();
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("TESSA_STANDIN_SCENARIO");
        stateDir = root + "/.local/state/tessaline";
        std::filesystem::create_directories(stateDir);
        std::ofstream(stateDir + "/runs.jsonl") << bench::generatedRunsJSONL(100000);
        std::ofstream(stateDir + "/state.json") << R"({"inProgress":{},"daily":{}})";
        auto defaults = std::make_shared<QSettings>(home.path() + "/app.ini", QSettings::IniFormat);
        defaults->setValue("repoPath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bot"));
        defaults->setValue("nodePath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bin/node"));
        qputenv("PATH", QByteArrayLiteral(TESSA_SOURCE_DIR "/testing/bin:/usr/bin:/bin"));
        ModelServices services;
        services.now = [] { return tessaline::now(); };
        services.defaults = defaults;
        services.probeProcess = probeProcess;
        services.agentLoaded = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return true; };
        services.launchctl = [](std::vector<std::string>) -> QCoro::Task<void> { co_return; };
        model = std::make_unique<AppModel>(std::move(services));
        QDeadlineTimer deadline(60000);
        while (AppModelTestAccess{*model}.loading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void touchRuns(const std::string& stateDir, long nanoseconds) {
    const timespec times[2] = {{1'700'000'000, nanoseconds}, {1'700'000'000, nanoseconds}};
    ::utimensat(AT_FDCWD, (stateDir + "/runs.jsonl").c_str(), times, 0);
}

// The history holds range(0) runs; a reload should cost about the same for
// any length, as it reads only the file's tail.
void Model_ReloadRunsChanged(benchmark::State& state) {
    auto& b = bench();
    std::ofstream(b.stateDir + "/runs.jsonl") << bench::generatedRunsJSONL(std::size_t(state.range(0)));
    b.model->reload();
    long stamp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touchRuns(b.stateDir, ++stamp % 1'000'000'000);
        state.ResumeTiming();
        b.model->reload();
    }
    state.counters["runs"] = double(b.model->runs().size());
}
BENCHMARK(Model_ReloadRunsChanged)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Model_ReloadNothingChanged(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state) b.model->reload();
}
BENCHMARK(Model_ReloadNothingChanged)->Unit(benchmark::kMicrosecond);

void Model_100PeriodicPasses(benchmark::State& state) {
    auto& b = bench();
    AppModelTestAccess access{*b.model};
    for (auto _ : state) {
        for (int pass = 0; pass < 100; ++pass) access.periodicPass();
    }
}
BENCHMARK(Model_100PeriodicPasses)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaline

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
