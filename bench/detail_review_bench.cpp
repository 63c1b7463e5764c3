// The detail window's review pane showing a review of about a megabyte:
// paragraphs with hostile markup, numbered and bulleted lists, code (one line
// of 50 000 characters), headings and findings of every severity. Measured
// offscreen in a scrolling page of 600 × 760 like the window's: the pane
// built, laid out and painted once; scrolled to its end and painted; and
// refreshed in place with the same review.
#include "bench/bench_model_fixture.h"
#include "bench/detail_page.h"
#include "bench/offscreen_main.h"
#include "model/app_model.h"
#include "model/detail/review_plan.h"
#include "views/detail/review_pane.h"
#include "views/kit/lazy_column.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>


namespace tessaline {

namespace {

// Builds one oversized review plan a single time and pushes that same plan through the pane in
// three timed ways. `hugeBody` assembles the items, `Bench` wraps them in a card beside a started
// model, and `bench()` shares that one instance among the benchmarks. Each benchmark makes its own
// `Page`, hands the plan to `section->apply` and then calls `drawOnce`, so layout and painting
// count along with the apply. Setup and teardown of a page stay outside the timing.
const std::string hostile = "Odstavec s **tučným**, `kódem`, [odkazem](javascript:alert(1)), [webem](https://example.com) "
                            "a <script>x</script> \x01\x02 znaky; ";

std::string repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// Counts text bytes only, without list markers. Whatever is neither paragraph nor code must be a
// `ListItem`, as `std::get` throws for another alternative.
std::size_t itemSize(const BlockItem& block) {
    if (const auto* paragraph = std::get_if<ParagraphItem>(&block)) return paragraph->markdown.size();
    if (const auto* code = std::get_if<CodeItem>(&block)) return code->text.size();
    std::size_t size = 0;
    for (const auto& item : std::get<ListItem>(block).items) size += item.size();
    return size;
}

// About a megabyte of review body with every kind of block.
std::vector<ReviewItem> hugeBody() {
    std::vector<ReviewItem> items;
    std::size_t total = 0;
    // The size is taken before the block is moved from. The visit unwraps the block, so `items`
    // receives the concrete paragraph, code or list.
    auto add = [&](BlockItem block) {
        total += itemSize(block);
        std::visit([&](auto&& value) { items.emplace_back(std::move(value)); }, std::move(block));
    };
    add(ParagraphItem{repeated(hostile, 4)});
    add(CodeItem{"a\n" + std::string(50'000, 'x')});
    const std::vector<std::string> severities{"P1", "P2", "P3", "Nit", "Otázka", "Blocker"};
    // The total is tested only between rounds, so the body ends somewhat past the limit, by less
    // than one round. Headings are not counted.
    for (int round = 0; total < 1'000'000; ++round) {
        add(ParagraphItem{repeated(hostile, 8)});
        std::vector<std::string> steps;
        for (int i = 0; i < 12; ++i) steps.push_back("krok " + std::to_string(i) + " s `kódem` a **důrazem**");
        add(planList(steps, true));
        add(planList({hostile, "druhý bod", "třetí bod"}, false));
        add(CodeItem{"const vat = round(base * 0.21);\nif (vat < 0) {\n  throw new Error(\"záporná DPH\");\n}"});
        items.emplace_back(HeadingItem{"Sekce " + std::to_string(round)});
        FindingItem finding;
        // Cycles through the six codes: round 0 gives P1, round 5 Blocker, round 6 P1 again.
        const std::string& code = severities[std::size_t(round) % severities.size()];
        finding.severity = {code, SeverityLook::neutral, "Závažnost " + code};
        finding.title = "Nález " + std::to_string(round) + " s `kódem`";
        finding.blocks = {ParagraphItem{repeated(hostile, 3)}, planList({"a", "b"}, true),
                          CodeItem{"x = 1;\ny = 2;"}};
        finding.suggestion = "Návrh: " + hostile;
        // A finding does not pass through `add`, so its size is summed here, approximately, and
        // before the move below empties it.
        total += finding.title.size() + 3 * hostile.size() + finding.suggestion->size() + 16;
        items.emplace_back(std::move(finding));
    }
    items.emplace_back(ParagraphItem{"Poslední odstavec review."});
    return items;
}

struct Bench {
    bench::ModelHome home;
    AppModel* model = nullptr;
    PanePlan plan;

    // `start` creates the model, so the pointer can be fetched only afterwards; `home` keeps
    // ownership.
    Bench() {
        home.start([] { return tessaline::now(); });
        model = home.model.get();
        ReviewCardPlan card;
        card.runId = "big";
        card.heading = "Review **obří** změny";
        card.runLine = "15. 1. 2027 8:10 · shadow";
        card.body = hugeBody();
        card.verdict = VerdictPlan{std::nullopt, "Opravit P1."};
        card.rawText = std::string(200'000, 'r');
        plan.value = std::move(card);
    }
};

// Built on the first call, which each benchmark makes before its loop, so neither the model's
// start nor the body's generation is timed.
Bench& bench() {
    static Bench instance;
    return instance;
}

// The window's scrolling page holding the pane.
using Page = bench::DetailPage<ReviewPaneView>;

void ReviewPane_Show1MB(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(*b.model);
        // Handles events left over from showing the page, so they don't fall into the timed part.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        page->section->apply(b.plan);
        page->drawOnce();
        state.PauseTiming();
        page.reset();
        // Frees objects left to `deleteLater` while the clock is stopped; a plain `processEvents`
        // may leave them for later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(ReviewPane_Show1MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

void ReviewPane_ScrollToEnd(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(*b.model);
        page->section->apply(b.plan);
        page->drawOnce();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // The scroll bar's end moves as rows are made; scrolled again until it rests.
        for (int round = 0; round < 20; ++round) {
            QScrollBar* bar = page->scroll.verticalScrollBar();
            // The `round > 0` test guarantees one scroll and draw even if the bar already rests at
            // its end. If drawing moves the maximum from, say, 5000 to 6200, the value no longer
            // matches and another round follows.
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
BENCHMARK(ReviewPane_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

// The first apply and draw happen before the loop, so every timed pass meets a page already
// showing this plan.
void ReviewPane_RefreshInPlace(benchmark::State& state) {
    Bench& b = bench();
    Page page(*b.model);
    page.section->apply(b.plan);
    page.drawOnce();
    for (auto _ : state) {
        page.section->apply(b.plan);
        page.drawOnce();
    }
}
BENCHMARK(ReviewPane_RefreshInPlace)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace
} // namespace tessaline

TESSA_OFFSCREEN_BENCHMARK_MAIN()
