// The popover with its real sections over a model holding 10^4 runs and a
// tick queue of 5 000 merge requests, offscreen, on the runs tab (argument 0)
// and on the queue tab (argument 1): computing its plan, building it until it
// is shown and laid out, and bringing it up to date after the newest run or
// one queue row changed (the redraw the model's change schedules and the
// layout; the model's change itself is counted apart).
#include "bench/bench_model_fixture.h"
#include "bench/offscreen_main.h"
#include "core/run_record.h"
#include "model/popover/popover_plan.h"
#include "model/popover/stored_run_filter.h"
#include "views/popover/list_kit.h"
#include "views/popover/list_sections.h"
#include "views/popover/menu_view.h"
#include "views/window_host.h"

#include <QApplication>
#include <QLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tessaline {
namespace {

// 10^4 runs, ten minutes apart from 1 January 2025; the clock stands an hour
// after the last one, the tick's queue about ten hours before it.
constexpr std::size_t runCount = 10'000;
constexpr std::size_t queueRows = 5'000;
const Date clockNow = Date(std::chrono::seconds(1'735'689'600 + std::int64_t(runCount) * 600 + 3'600));

PopoverTab tabOf(const benchmark::State& state) { return state.range(0) ? PopoverTab::queue : PopoverTab::runs; }

struct Bench : bench::ModelHome {
    std::vector<RunRecord> runs;
    DryRunReport queue;

    Bench() {
        defaults->setValue("runsPeriod", "week");
        std::ofstream(stateDir + "/queue.json") << bench::generatedQueueJSON(queueRows, "2025-03-11T00:00:00.000Z");
        start([] { return clockNow; });
        // The model reads only the last MiB of runs.jsonl: the whole history
        // is handed to it instead.
        runs = RunsLog::parse(bench::runLines(runCount));
        access().setRuns(runs);
        if (model->tickQueue()) queue = *model->tickQueue();
        QCoreApplication::processEvents();
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// Brings the popover up to date as the event loop would: the scheduled
// redraw, then the layouts it asked for.
void settle(MenuView& menu) {
    QCoreApplication::sendPostedEvents();
    menu.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

std::unique_ptr<MenuView> buildMenu(AppModel& model) {
    auto menu = std::make_unique<MenuView>(model, WindowHost::none());
    plugListSections(*menu, model);
    menu->refreshNow();
    menu->adjustSize();
    // Shown, as the user sees it: long lists make only the rows in sight.
    menu->show();
    settle(*menu);
    return menu;
}

void counters(benchmark::State& state, const AppModel& model) {
    state.counters["runs"] = double(model.runs().size());
    state.counters["queue"] = double(model.tickQueue() ? model.tickQueue()->decisions.size() : 0);
}

void Popover_Plan(benchmark::State& state) {
    auto& b = bench();
    auto& stored = StoredRunFilter::of(*b.model);
    stored.setTab(tabOf(state));
    for (auto _ : state) {
        auto plan = PopoverPlan::make(*b.model, tabOf(state), "", stored, clockNow, Calendar::current());
        benchmark::DoNotOptimize(plan);
    }
    counters(state, *b.model);
}

void Popover_FullBuild(benchmark::State& state) {
    auto& b = bench();
    StoredRunFilter::of(*b.model).setTab(tabOf(state));
    for (auto _ : state) {
        auto menu = buildMenu(*b.model);
        benchmark::DoNotOptimize(menu.get());
        state.PauseTiming();
        // How many list rows were made.
        state.counters["rowsMade"] = double(menu->findChildren<MRRow*>().size());
        menu.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    counters(state, *b.model);
}

// The newest run's outcome flips between failed and posted (runs tab), or
// one shown queue row's title changes and back (queue tab).
void Popover_UpdateOneChanged(benchmark::State& state) {
    auto& b = bench();
    StoredRunFilter::of(*b.model).setTab(tabOf(state));
    auto menu = buildMenu(*b.model);
    AppModelTestAccess access = b.access();
    std::size_t flips = 0;
    std::chrono::steady_clock::duration modelChange{};
    const int redrawsBefore = menu->redraws();
    for (auto _ : state) {
        state.PauseTiming();
        ++flips;
        std::vector<RunRecord> runs;
        DryRunReport queue;
        if (tabOf(state) == PopoverTab::runs) {
            runs = b.runs;
            const SharedText other(b.runs.back().outcome == "failed" ? "posted" : "failed");
            if (flips % 2) runs.back().outcome = other;
        } else {
            queue = b.queue;
            if (flips % 2) queue.decisions.at(40).title += " (upraveno)";
        }
        // The model's own change (replacing 10^4 records or 5 000
        // decisions) is timed apart: the popover's update starts with the
        // redraw it schedules.
        const auto changeStart = std::chrono::steady_clock::now();
        if (tabOf(state) == PopoverTab::runs)
            access.setRuns(std::move(runs));
        else
            access.setTickQueue(std::move(queue));
        modelChange += std::chrono::steady_clock::now() - changeStart;
        state.ResumeTiming();
        settle(*menu);
        // What the event loop deletes after the redraw.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["redraws"] = double(menu->redraws() - redrawsBefore) / double(state.iterations());
    state.counters["modelChangeMs"] =
        std::chrono::duration<double, std::milli>(modelChange).count() / double(state.iterations());
    access.setRuns(b.runs);
    access.setTickQueue(b.queue);
    counters(state, *b.model);
}

// The least of the repetitions as well: on a shared machine it is the
// steadier figure.
double least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

#define TESSA_POPOVER_BENCH(name)                                                                            \
    BENCHMARK(name)                                                                                          \
        ->ArgName("queueTab")                                                                                \
        ->Arg(0)                                                                                             \
        ->Arg(1)                                                                                             \
        ->Repetitions(5)                                                                                     \
        ->ComputeStatistics("min", least)                                                                    \
        ->DisplayAggregatesOnly(true)                                                                        \
        ->Unit(benchmark::kMillisecond)
TESSA_POPOVER_BENCH(Popover_Plan);
TESSA_POPOVER_BENCH(Popover_FullBuild);
TESSA_POPOVER_BENCH(Popover_UpdateOneChanged);

} // namespace
} // namespace tessaline

TESSA_OFFSCREEN_BENCHMARK_MAIN()
