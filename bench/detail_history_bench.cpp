// The detail window's run history of a merge request with 2 000 runs (the
// generated runs of the other benchmarks, read as the bot's detail document
// gives them, with their ids, a verdict and every tenth run publishable).
// Measured offscreen in a scrolling page of 600 × 760 like the window's:
// opening (the history planned, built, laid out and painted once); scrolled
// to its end and painted; and refreshed in place with the same runs.
#include "bench/bench_model_fixture.h"
#include "bench/detail_page.h"
#include "bench/offscreen_main.h"
#include "bench/run_lines.h"
#include "core/json_value.h"
#include "core/merge_request_detail.h"
#include "model/app_model.h"
#include "model/detail/history_plan.h"
#include "views/detail/history_section.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace tessaline {

namespace {

constexpr std::size_t runCount = 2000;

std::vector<MergeRequestRun> generatedRuns() {
    std::vector<MergeRequestRun> runs;
    std::size_t index = 0;
    for (const JSONValue& line : JSONValue::parseLines(bench::runLines(runCount))) {
        if (auto run = MergeRequestRun::from(line)) {
            run->id = "run-" + std::to_string(index);
            run->archiveExists = index % 3 != 0;
            run->publishable = index % 10 == 0;
            run->trigger = index % 4 == 0 ? "manual" : "tick";
            runs.push_back(std::move(*run));
        }
        ++index;
    }
    // Newest first, as the detail document lists them.
    std::reverse(runs.begin(), runs.end());
    return runs;
}

struct Bench {
    bench::ModelHome home;
    AppModel* model = nullptr;
    std::vector<MergeRequestRun> runs = generatedRuns();
    Date now = *ISODate::parse("2025-12-31T12:00:00Z");
    Calendar calendar{"UTC"};

    Bench() {
        home.start([this] { return now; });
        model = home.model.get();
    }

    HistoryPlan plan() const {
        return planHistory(runs, runs.front().id, "gitlab", {}, now, calendar);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// The window's scrolling page holding the history.
using Page = bench::DetailPage<HistorySection>;

void History_Open2000Runs(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(*b.model);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        page->section->apply(b.plan());
        page->drawOnce();
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(History_Open2000Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void History_ScrollToEnd(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(*b.model);
        page->section->apply(b.plan());
        page->drawOnce();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // The scroll bar's end moves as rows are made; scrolled again until it rests.
        for (int round = 0; round < 20; ++round) {
            QScrollBar* bar = page->scroll.verticalScrollBar();
            if (bar->value() == bar->maximum() && round > 0) break;
            bar->setValue(bar->maximum());
            page->drawOnce();
        }
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(History_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void History_RefreshInPlace(benchmark::State& state) {
    Bench& b = bench();
    Page page(*b.model);
    page.section->apply(b.plan());
    page.drawOnce();
    for (auto _ : state) {
        page.section->apply(b.plan());
        page.drawOnce();
    }
}
BENCHMARK(History_RefreshInPlace)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace
} // namespace tessaline

TESSA_OFFSCREEN_BENCHMARK_MAIN()
