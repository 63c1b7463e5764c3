// Parsing speed of the JSON codec on the bot's run log and on one large
// pretty-printed object, beside nlohmann::ordered_json when it is installed.
#include "core/json_value.h"
#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#ifdef TESSA_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

using namespace tessaline;

namespace {

using bench::runLines;

// One object whose members are run objects keyed by their line number, as
// the codec writes it (two-space indentation).
const std::string& largeObject() {
    static const std::string text = [] {
        JSONValue::Members members;
        std::size_t index = 0;
        for (JSONValue& run : JSONValue::parseLines(runLines(10000)))
            members.push_back(JSONMember{std::to_string(index++), std::move(run)});
        return JSONValue::object(std::move(members)).serialized();
    }();
    return text;
}

void JSONValue_ParseLines(benchmark::State& state) {
    const std::string& text = runLines(std::size_t(state.range(0)));
    if (JSONValue::parseLines(text).size() != std::size_t(state.range(0))) {
        state.SkipWithError("generated lines do not all parse");
        return;
    }
    for (auto _ : state) {
        auto values = JSONValue::parseLines(text);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(JSONValue_ParseLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void JSONValue_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    for (auto _ : state) {
        JSONValue value = JSONValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(JSONValue_ParseLargeObject)->Unit(benchmark::kMillisecond);

void JSONValue_WriteLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    JSONValue value = JSONValue::parse(text);
    for (auto _ : state) {
        std::string out = value.serialized();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(JSONValue_WriteLargeObject)->Unit(benchmark::kMillisecond);

#ifdef TESSA_HAVE_NLOHMANN

// Split at line feeds and skip empty and unreadable lines, as the codec does.
void Nlohmann_ParseLines(benchmark::State& state) {
    const std::string& text = runLines(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<nlohmann::ordered_json> values;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) {
                auto value = nlohmann::ordered_json::parse(
                    text.begin() + std::ptrdiff_t(start), text.begin() + std::ptrdiff_t(end), nullptr, false);
                if (!value.is_discarded()) values.push_back(std::move(value));
            }
            start = end + 1;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(Nlohmann_ParseLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Nlohmann_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(Nlohmann_ParseLargeObject)->Unit(benchmark::kMillisecond);

void Nlohmann_WriteLargeObject(benchmark::State& state) {
    auto value = nlohmann::ordered_json::parse(largeObject());
    const std::size_t size = largeObject().size();
    for (auto _ : state) {
        std::string out = value.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(Nlohmann_WriteLargeObject)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
