// The runs tab over a large history: filtering 10⁵ runs by period, project
// and kind, the pill counts, grouping by day and the open problems.
#include "core/run_days.h"
#include "core/run_filter.h"
#include "core/run_record.h"
#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tessaline;

namespace {

// Parsed runs together with the clock and project scope they are filtered against, so that the
// benchmarks sharing a count work on identical input.
struct History {
    std::vector<RunRecord> runs;
    Date now;
    ProjectScope scope;
};

// The generated runs (one every ten minutes), with `now` just after the last.
const History& history(std::size_t count) {
    // A map keeps its nodes in place, so a reference returned for one count stays valid when
    // another count is added later.
    static std::map<std::size_t, History> cache;
    auto it = cache.find(count);
    if (it != cache.end()) return it->second;
    History h;
    h.runs = RunsLog::parse(bench::runLines(count));
    // Starts at the epoch. A run without a listed time falls back to `last` itself and so leaves
    // the maximum as it was.
    Date last{};
    for (const RunRecord& run : h.runs)
        last = std::max(last, run.listedAt().value_or(last));
    // Periods are measured back from the end of the generated history, not from the wall clock, so
    // the result does not depend on the day the benchmark is run.
    h.now = addingSeconds(last, 60);
    h.scope.reviewed = {"group/app", "group/api", "platform/infra-tools", "mobile/ios-client"};
    h.scope.defaultPath = "group/app";
    return cache.emplace(count, std::move(h)).first->second;
}

const Calendar prague("Europe/Prague");

void RunFilter_ApplyByKindAndDay(benchmark::State& state) {
    const History& h = history(std::size_t(state.range(0)));
    // The second argument chooses the period: 0 is two days, 1 a week. At 144 runs a day, 100 000
    // runs span about 694 days, so either period covers a small part of the history.
    const RunFilter filter{state.range(1) ? RunFilter::Period::week : RunFilter::Period::twoDays,
                           std::nullopt,
                           {RunFilterKind::hold, RunFilterKind::problem}};
    std::size_t shown = 0;
    for (auto _ : state) {
        auto runs = filter.apply(h.runs, h.scope, h.now, prague);
        shown = runs.size();
        benchmark::DoNotOptimize(runs);
    }
    state.counters["shown"] = double(shown);
    // Items are the runs in the whole history, not those shown, which keeps the rates of the two
    // periods comparable.
    state.SetItemsProcessed(state.iterations() * std::int64_t(h.runs.size()));
}
BENCHMARK(RunFilter_ApplyByKindAndDay)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

void RunFilter_PillCounts(benchmark::State& state) {
    const History& h = history(100000);
    const RunFilter filter{RunFilter::Period::week, "group/api", {}};
    for (auto _ : state) {
        std::int64_t total = 0;
        // One `count` call per kind, each given the full history.
        for (RunFilterKind kind : allRunFilterKinds)
            total += filter.count(kind, h.runs, h.scope, h.now, prague);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(RunFilter_PillCounts)->Unit(benchmark::kMicrosecond);

void RunsLog_ByDayOfWeek(benchmark::State& state) {
    const History& h = history(100000);
    const RunFilter filter{RunFilter::Period::week, std::nullopt, {}};
    // Filtered before the timed loop, so only the grouping is measured.
    const std::vector<RunRecord> shown = filter.apply(h.runs, h.scope, h.now, prague);
    for (auto _ : state) {
        auto days = RunsLog::byDay(shown, h.now, prague);
        benchmark::DoNotOptimize(days);
    }
    state.counters["runs"] = double(shown.size());
}
BENCHMARK(RunsLog_ByDayOfWeek)->Unit(benchmark::kMicrosecond);

void RunsLog_OpenProblemsAndMark(benchmark::State& state) {
    const History& h = history(100000);
    for (auto _ : state) {
        // Both questions are asked in one iteration, so the reported time is their sum.
        auto open = RunsLog::openProblems(h.runs, {}, {}, h.scope, h.now, prague);
        bool mark = RunsLog::hasUnseenProblem(h.runs, std::nullopt, h.now, prague);
        benchmark::DoNotOptimize(open);
        benchmark::DoNotOptimize(mark);
    }
}
BENCHMARK(RunsLog_OpenProblemsAndMark)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
