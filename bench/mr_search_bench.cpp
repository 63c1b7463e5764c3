// The popover's search re-filters every list on each keystroke: 5 000 queue
// decisions and 5 000 runs, searched for what a user types one character at a
// time. One keystroke must stay well within a frame (16 ms).
#include "core/dry_run_report.h"
#include "core/mr_search.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include "run_lines.h"

#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        const MRSearch search(texts[at++ % texts.size()]);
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

BENCHMARK(BM_SearchDecisionsForWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDecisionsForDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRunsForWord)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
