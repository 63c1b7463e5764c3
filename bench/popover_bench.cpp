// The popover with its real sections over a model holding 10^4 runs and a
// tick queue of 5 000 merge requests, offscreen, on the runs tab (argument 0)
// and on the queue tab (argument 1): computing its plan, building it until it
// is shown and laid out, bringing it up to date after the newest run or one
// queue row changed (the redraw the model's change schedules and the layout;
// the model's change itself is counted apart), and one keystroke in its
// search field. The counter "filesWritten" counts the files the program
// wrote in the home folder while it was timed: a redraw writes none.
#include "bench/bench_model_fixture.h"
#include "bench/offscreen_main.h"
#include "core/run_record.h"
#include "model/popover/popover_plan.h"
#include "model/popover/stored_run_filter.h"
#include "views/popover/list_kit.h"
#include "views/popover/list_sections.h"
#include "views/kit/fields.h"
#include "views/popover/menu_view.h"
#include "views/window_host.h"

#include <QApplication>
#include <QLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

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

// Counts the files written (or made, moved in) under a folder, from the
// watch's start.
class WrittenFiles {
public:
    explicit WrittenFiles(const std::string& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) return;
        constexpr auto mask = IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO;
        ::inotify_add_watch(fd_, root.c_str(), mask);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory()) ::inotify_add_watch(fd_, entry.path().c_str(), mask);
    }
    ~WrittenFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The events since the last call.
    int take() {
        int events = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; fd_ >= 0 && (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++events;
        }
        return events;
    }

private:
    int fd_;
};

// Brings the popover up to date as the event loop would: the scheduled
// redraw, then the layouts it asked for.
void settle(MenuView& menu) {
    QCoreApplication::sendPostedEvents();
    menu.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The timed parts are functions of their own, so that a profiler can count
// them apart (valgrind --tool=callgrind --toggle-collect='*timed*').
[[gnu::noinline]] std::unique_ptr<MenuView> timedBuild(AppModel& model) {
    auto menu = std::make_unique<MenuView>(model, WindowHost::none());
    plugListSections(*menu, model);
    menu->refreshNow();
    menu->adjustSize();
    // Shown, as the user sees it: long lists make only the rows in sight.
    menu->show();
    settle(*menu);
    return menu;
}

// The redraw a change scheduled, the layouts it asked for and what the
// event loop deletes after it.
[[gnu::noinline]] void timedRedraw(MenuView& menu) {
    settle(menu);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

[[gnu::noinline]] void timedKeystroke(MenuView& menu, const QString& text) {
    menu.searchField()->setText(text);
    timedRedraw(menu);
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
    WrittenFiles written(b.home.path().toStdString());
    int files = 0;
    for (auto _ : state) {
        auto menu = timedBuild(*b.model);
        benchmark::DoNotOptimize(menu.get());
        state.PauseTiming();
        files += written.take();
        // How many list rows were made.
        state.counters["rowsMade"] = double(menu->findChildren<MRRow*>().size());
        menu.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        written.take();
        state.ResumeTiming();
    }
    state.counters["filesWritten"] = double(files) / double(state.iterations());
    counters(state, *b.model);
}

// The newest run's outcome flips between failed and posted (runs tab), or
// one shown queue row's title changes and back (queue tab).
void Popover_UpdateOneChanged(benchmark::State& state) {
    auto& b = bench();
    StoredRunFilter::of(*b.model).setTab(tabOf(state));
    auto menu = timedBuild(*b.model);
    AppModelTestAccess access = b.access();
    std::size_t flips = 0;
    std::chrono::steady_clock::duration modelChange{};
    const int redrawsBefore = menu->redraws();
    WrittenFiles written(b.home.path().toStdString());
    int files = 0;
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
        written.take();
        state.ResumeTiming();
        timedRedraw(*menu);
        state.PauseTiming();
        files += written.take();
        state.ResumeTiming();
    }
    state.counters["filesWritten"] = double(files) / double(state.iterations());
    state.counters["redraws"] = double(menu->redraws() - redrawsBefore) / double(state.iterations());
    state.counters["modelChangeMs"] =
        std::chrono::duration<double, std::milli>(modelChange).count() / double(state.iterations());
    access.setRuns(b.runs);
    access.setTickQueue(b.queue);
    counters(state, *b.model);
}

// One keystroke in the search field, as the user types "faktur" letter by
// letter and then clears the field (seven keystrokes in turn): the redraw it
// schedules and the layout.
void Popover_SearchKeystroke(benchmark::State& state) {
    auto& b = bench();
    StoredRunFilter::of(*b.model).setTab(tabOf(state));
    auto menu = timedBuild(*b.model);
    const std::vector<QString> texts = {QStringLiteral("f"),     QStringLiteral("fa"),     QStringLiteral("fak"),
                                        QStringLiteral("fakt"),  QStringLiteral("faktu"), QStringLiteral("faktur"),
                                        QString()};
    WrittenFiles written(b.home.path().toStdString());
    int files = 0;
    std::size_t at = 0;
    for (auto _ : state) {
        timedKeystroke(*menu, texts[at++ % texts.size()]);
        state.PauseTiming();
        files += written.take();
        state.ResumeTiming();
    }
    // Ends with the field cleared.
    for (; at % texts.size() != 0; ++at) menu->searchField()->setText(texts[at % texts.size()]);
    settle(*menu);
    state.counters["filesWritten"] = double(files) / double(state.iterations());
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
TESSA_POPOVER_BENCH(Popover_SearchKeystroke);

} // namespace
} // namespace tessaline

TESSA_OFFSCREEN_BENCHMARK_MAIN()
