// Inline Markdown on 1 MB of hostile shapes and of ordinary review text: every
// shape must parse in linear time (well under 50 ms on a release build).
#include "core/inline_markdown.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

using namespace tessaline;

namespace {

constexpr std::size_t kSize = 1 << 20;

// Appends whole pieces until the size is reached, so the result can overshoot by up to one byte
// less than a piece: "**_" gives 349,526 pieces, 1,048,578 bytes. The piece must not be empty, or
// the loop would never end.
std::string repeated(std::string_view piece, std::size_t size = kSize) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size) out += piece;
    return out;
}

// Each opener gets its own closer: n is 209,715, so n brackets and 4n bytes of "](x)" make
// 1,048,575 bytes.
std::string nestedLinks() {
    const std::size_t n = kSize / 5;
    return std::string(n, '[') + repeated("](x)", 4 * n);
}

std::string nestedEmphasis() {
    const std::size_t n = kSize / 4;
    std::string out = repeated("*_", 2 * n);
    out += "a";
    // The pair is reversed so that the closers mirror the openers around the "a".
    out += repeated("_*", 2 * n);
    return out;
}

std::string backtickRuns() {
    std::string out;
    for (std::size_t k = 1; out.size() < kSize; ++k) {
        // Neighbouring runs differ in length, and a code span closes only at a run of equal
        // length. Lengths go 2, 3, up to 1400, then 1; that cycle takes 982,100 bytes, so lengths
        // repeat only near the end.
        out.append(k % 1400 + 1, '`');
        out += 'x';
    }
    return out;
}

std::string reviewText() {
    return repeated(
        "**Shrnutí:** změna v `parse()` je v pořádku, viz [dokumentace](https://example.com/docs/a_b?x=(1)).\n\n"
        "- _drobnost_: proměnná `snake_case_name` je ~~zbytečná~~ nevyužitá; *zvaž* její odstranění.\n"
        "- <https://gitlab.com/group/app/-/merge_requests/42> a <jan.novak@example.cz>\n"
        "- Test `it(\"handles [] and ()\")` pokrývá jen šťastnou cestu — chybí případ s prázdným vstupem.\n\n"
        "> Návrh: ***vždy*** kontroluj návratovou hodnotu \\*ne\\* jen výjimky. Cena 2 * 3 = 6.\n");
}

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        StyledText runs = InlineMarkdown::attributed(text);
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void registerAll() {
    struct Shape {
        const char* name;
        std::string text;
    };
    // Static because the registered lambdas keep references to these elements and run after this
    // function has returned.
    static const Shape shapes[] = {
        {"nested_links", nestedLinks()},
        {"nested_emphasis", nestedEmphasis()},
        {"open_brackets", std::string(kSize, '[')},
        {"empty_link_openers", repeated("[](")},
        {"star_a", repeated("*a")},
        {"star_underscore", repeated("*_")},
        {"strong_underscore", repeated("**_")},
        {"unclosed_link_tail", repeated("[a](")},
        {"open_titles", repeated("[a](x (")},
        {"open_angles", repeated("<")},
        {"backtick_runs", backtickRuns()},
        {"closers_without_openers", repeated("a*")},
        {"review_text", reviewText()},
    };
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark((std::string("InlineMarkdown/") + shape.name).c_str(),
                                     [&shape](benchmark::State& state) { parse(state, shape.text); })
            ->Unit(benchmark::kMillisecond);
    }
}

// Initialising this constant registers the benchmarks before main runs them; the comma operator
// turns the void call into a value.
const bool registered = (registerAll(), true);

} // namespace

BENCHMARK_MAIN();
