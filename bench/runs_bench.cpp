// Reading the bot's run history (runs.jsonl into run records) and picking one
// run's lines out of an 8 MiB tail of its log.
#include "core/run_log.h"
#include "core/run_record.h"
#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using namespace tessaline;

namespace {

using bench::runLines;

void RunsLog_Parse(benchmark::State& state) {
    const std::size_t count = std::size_t(state.range(0));
    const std::string& text = runLines(count);
    if (RunsLog::parse(text).size() != count) {
        state.SkipWithError("generated runs do not all read");
        return;
    }
    for (auto _ : state) {
        std::vector<RunRecord> runs = RunsLog::parse(text);
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}
BENCHMARK(RunsLog_Parse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A log tail of RunLog::tailBytes: records of 200 merge requests in three
// projects, one every two seconds.
const std::string& logTail() {
    static const std::string text = [] {
        static const char* projects[] = {"group/app", "group/api", "platform/infra-tools"};
        static const char* messages[] = {"review start", "pass1 done", "fetching diff", "pass2 done",
                                         "posted"};
        bench::Random random{42};
        std::string out;
        std::int64_t seconds = 0;
        while (out.size() < RunLog::tailBytes) {
            std::string line = "{\"ts\":";
            bench::appendTimestamp(line, seconds, 0);
            seconds += 2;
            line += ",\"level\":\"info\",\"msg\":\"";
            line += messages[random.below(5)];
            line += "\",\"project\":\"";
            line += projects[random.below(3)];
            line += "\",\"iid\":";
            bench::appendInt(line, 100 + std::int64_t(random.below(200)));
            line += ",\"head\":\"0123456789abcdef\",\"pass\":1,\"durationMs\":1234}\n";
            out += line;
        }
        return out;
    }();
    return text;
}

void RunLog_Lines(benchmark::State& state) {
    const std::string& text = logTail();
    std::size_t found = 0;
    for (auto _ : state) {
        auto records = RunLog::lines(text, 150, "group/app", std::string("0123456789abcdef"), std::nullopt,
                                     std::nullopt, std::nullopt, RunLog::maxLines);
        found = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = double(found);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(RunLog_Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
