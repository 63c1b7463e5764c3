// The popover's search re-filters every list on each keystroke: 5 000 queue
// decisions and 5 000 runs, searched for what a user types one character at a
// time. One keystroke must stay well within a frame (16 ms).
#include "core/dry_run_report.h"
#include "core/mr_search.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tessaline;

const ProjectScope& scope() {
    static const ProjectScope value{
        {"group/app", "group/lib", "tools/cli", "github.com/acme/api"},
        "group/app",
        {{"github.com/acme/api",
          ProjectPlace{"github.com/acme/api", "acme/api", std::nullopt, "github", "github.com"}}}};
    return value;
}

const std::vector<DryRunReport::Decision>& decisions() {
    static const std::vector<DryRunReport::Decision> rows = [] {
        const char* titles[] = {"Oprava přihlášení přes SSO", "Refaktor fronty úloh",
                                "Čištění závislostí",         "Nový parser konfigurace",
                                "Úprava CI pipeline",         "Fix flaky integration test",
                                "Přejmenování modulů",        "Update dependencies"};
        const char* authors[] = {"jana.novakova", "petr", "Řehoř Dvořák", "eva", "karel.svoboda", "ondra"};
        const char* projects[] = {"group/app", "group/lib", "tools/cli", "github.com/acme/api"};
        std::vector<DryRunReport::Decision> out;
        for (int i = 0; i < 5000; ++i) {
            DryRunReport::Decision d;
            if (i % 5 != 0) d.project = projects[i % 4];
            d.iid = 1 + (i * 7919) % 20000;
            d.title = std::string(titles[i % 8]) + " #" + std::to_string(i);
            d.author = authors[i % 6];
            d.action = i % 3 ? "go" : "skip";
            d.reason = "eligible";
            out.push_back(std::move(d));
        }
        return out;
    }();
    return rows;
}

const std::vector<RunRecord>& runs() {
    static const std::vector<RunRecord> rows = RunsLog::parse(tessaline::bench::runLines(5000));
    return rows;
}

// The search for the field's text, keeping what it may keep between keystrokes.
std::shared_ptr<MRSearch::Memory> newSearchMemory() {
    return MRSearch::newMemory();
}
MRSearch searchFor(std::string_view text, const std::shared_ptr<MRSearch::Memory>& memory) {
    return MRSearch(text, memory);
}

// The field's text after each keystroke: every prefix of whole UTF-8 characters.
std::vector<std::string> keystrokes(std::string_view typed) {
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        if (length < typed.size() && (static_cast<unsigned char>(typed[length]) & 0xC0) == 0x80) continue;
        texts.emplace_back(typed.substr(0, length));
    }
    return texts;
}

template <class Row>
void searchTyped(benchmark::State& state, const std::vector<Row>& rows, std::string_view typed) {
    // Each iteration is one keystroke: the search is made from the field's
    // text and the whole list filtered.
    const std::vector<std::string> texts = keystrokes(typed);
    std::size_t at = 0;
    const auto memory = newSearchMemory();
    for (auto _ : state) {
        const MRSearch search = searchFor(texts[at++ % texts.size()], memory);
        benchmark::DoNotOptimize(search.filter(rows, scope()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}

void BM_SearchDecisionsForWord(benchmark::State& state) {
    searchTyped(state, decisions(), "přihlášení");
}
void BM_SearchDecisionsForTwoWords(benchmark::State& state) {
    searchTyped(state, decisions(), "oprava sso");
}
void BM_SearchDecisionsForNumber(benchmark::State& state) {
    searchTyped(state, decisions(), "app!123");
}
void BM_SearchDecisionsForDigits(benchmark::State& state) {
    searchTyped(state, decisions(), "123");
}
void BM_SearchRunsForWord(benchmark::State& state) {
    searchTyped(state, runs(), "dvořák");
}

// A user typing a word into the field just after the lists changed: each
// keystroke filters both lists (the popover's tabs count them all). The
// iteration's time is its slowest keystroke; the counter "first_ms" is the
// first keystroke, which meets the lists' texts first.
void typingBothLists(benchmark::State& state, std::string_view typed) {
    const std::vector<std::string> texts = keystrokes(typed);
    double first = 0;
    for (auto _ : state) {
        const auto& decisionRows = decisions();
        const auto& runRows = runs();
        // The lists changed: whatever the search kept of them is gone.
        std::vector<DryRunReport::Decision> changedDecisions = decisionRows;
        std::vector<RunRecord> changedRuns = runRows;
        auto memory = newSearchMemory();
        double slowest = 0;
        for (std::size_t at = 0; at < texts.size(); ++at) {
            const auto start = std::chrono::steady_clock::now();
            const MRSearch search = searchFor(texts[at], memory);
            benchmark::DoNotOptimize(search.filter(changedDecisions, scope()));
            benchmark::DoNotOptimize(search.filter(changedRuns, scope()));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (at == 0) first += seconds * 1000;
            slowest = std::max(slowest, seconds);
        }
        state.SetIterationTime(slowest);
    }
    state.counters["first_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
}

void BM_TypingBothListsWord(benchmark::State& state) {
    typingBothLists(state, "dvořák");
}
void BM_TypingBothListsTwoWords(benchmark::State& state) {
    typingBothLists(state, "oprava sso");
}
void BM_TypingBothListsNumber(benchmark::State& state) {
    typingBothLists(state, "app!123");
}

BENCHMARK(BM_TypingBothListsWord)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingBothListsTwoWords)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingBothListsNumber)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRunsForWord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
