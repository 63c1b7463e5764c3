// Reading one run's records out of an 8 MiB bot log (agent.err), as the
// detail window's run-log sheet does on a pool thread: the tail read, the
// line scan and the records kept (at most 1000).
#include "core/date.h"
#include "model/run_log_reader.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <string>

namespace tessaline {
namespace {

using namespace std::chrono_literals;

const Date start = Date(std::chrono::seconds(1'800'000'000));

// 9 MiB of log lines of three merge requests; one line in `every` is the run's.
std::string writeLog(const QTemporaryDir& dir, int every) {
    const std::string path = dir.path().toStdString() + "/agent-" + std::to_string(every) + ".err";
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (int i = 0; written < 9u * 1024 * 1024; ++i) {
        const int iid = i % every == 0 ? 101 : 102 + i % 2;
        const std::string line = R"({"ts":")" + ISODate::format(start + std::chrono::milliseconds(i * 10)) +
                                 R"(","level":"info","msg":"pass1 start","iid":)" + std::to_string(iid) +
                                 R"(,"head":"abcdef012","pass":1,"model":"sonnet"})" + "\n";
        out << line;
        written += line.size();
    }
    return path;
}

void RunLog_Read8MiB(benchmark::State& state) {
    static QTemporaryDir dir;
    const int every = int(state.range(0));
    RunLogRequest request;
    request.logFile = writeLog(dir, every);
    request.iid = 101;
    request.project = "loomfield/loomfield";
    request.headSha = "abcdef0123456789";
    request.startedAt = start;
    request.finishedAt = start + 24h;
    const std::atomic<bool> cancelled{false};
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto records = readRunLog(request, cancelled);
        kept = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = double(kept);
    state.SetBytesProcessed(state.iterations() * std::int64_t(8 * 1024 * 1024));
}
// One line in three is the run's, and one in a thousand.
BENCHMARK(RunLog_Read8MiB)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaline

BENCHMARK_MAIN();
