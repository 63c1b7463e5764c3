// The application model on the bot's files: a reload whose runs.jsonl holds
// 10^3 or 10^5 runs (only its last MiB is read), a reload with nothing changed, and
// the CPU time of 100 periodic passes when nothing changed.
#include "bench/bench_model_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace tessaline {
namespace {

struct Bench : bench::ModelHome {
    Bench() {
        std::ofstream(stateDir + "/runs.jsonl") << bench::generatedRunsJSONL(100000);
        start([] { return tessaline::now(); });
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

// The files were written moments ago: until their times lie further back
// than a stamp's settling time, every reload reads them again. The steady
// state is measured: the wait, and one reload that settles the stamps, come
// first. The wait is made once, at the first trial: nothing writes the files
// after it.
void Model_ReloadNothingChanged(benchmark::State& state) {
    auto& b = bench();
    static const bool waited = [] {
        std::this_thread::sleep_for(std::chrono::nanoseconds(fileStampSettleNanoseconds) +
                                    std::chrono::milliseconds(100));
        return true;
    }();
    (void)waited;
    b.model->reload();
    for (auto _ : state) b.model->reload();
}
BENCHMARK(Model_ReloadNothingChanged)->Unit(benchmark::kMicrosecond);

void Model_100PeriodicPasses(benchmark::State& state) {
    auto& b = bench();
    AppModelTestAccess access = b.access();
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
