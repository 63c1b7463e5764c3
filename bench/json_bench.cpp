// Parsing speed of the JSON codec on the bot's run log (line by line as the
// app reads it, and with every tree kept) and on one large pretty-printed
// object, beside RapidJSON, simdjson and nlohmann::ordered_json when they are
// installed, and beside a memchr pass over the same bytes. The counter
// faultsPerIteration counts first touches of fresh pages (minor faults),
// which cost far more on some virtual machines than the parse itself. Run with
// --benchmark_enable_random_interleaving=true to interleave the contenders.
#include "core/json_value.h"
#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef TESSA_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef TESSA_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif
#ifdef TESSA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

using namespace tessaline;

namespace {

using bench::runLines;

constexpr std::size_t lineCount = 10000;

// One object whose members are run objects keyed by their line number, as
// the codec writes it (two-space indentation).
const std::string& largeObject() {
    static const std::string text = [] {
        const std::string& lines = runLines(lineCount);
        std::string compact = "{";
        std::size_t index = 0, start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (index > 0) compact += ',';
            compact += '"' + std::to_string(index++) + "\":";
            compact.append(lines, start, end - start);
            start = end + 1;
        }
        compact += '}';
        return JSONValue::parse(compact).serialized();
    }();
    return text;
}

template <typename F> void forEachLine(const std::string& text, F&& f) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!feed) feed = end;
        if (feed > p) f(std::string_view(p, std::size_t(feed - p)));
        p = feed < end ? feed + 1 : end;
    }
}

// Bytes the heap holds now (glibc).
std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void finish(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

long minorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts the minor faults of a benchmark's loop, per iteration.
struct FaultCounter {
    benchmark::State& state;
    long start = minorFaults();
    ~FaultCounter() {
        if (state.iterations() > 0)
            state.counters["faultsPerIteration"] = double(minorFaults() - start) / double(state.iterations());
    }
};

// The physical reference: one memchr pass finding every line.
void Memchr_Lines(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    for (auto _ : state) {
        std::size_t lines = 0;
        forEachLine(text, [&](std::string_view) { ++lines; });
        benchmark::DoNotOptimize(lines);
    }
    finish(state, text.size());
}
BENCHMARK(Memchr_Lines)->Unit(benchmark::kMillisecond);

void Memchr_LargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    for (auto _ : state) {
        const void* found = std::memchr(text.data(), '\0', text.size());
        benchmark::DoNotOptimize(found);
    }
    finish(state, text.size());
}
BENCHMARK(Memchr_LargeObject)->Unit(benchmark::kMillisecond);

// Each line parsed on its own and dropped: the app's path.
void JSONValue_PerLine(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    FaultCounter faults{state};
    for (auto _ : state) {
        forEachLine(text, [](std::string_view line) {
            JSONValue value = JSONValue::parse(line);
            benchmark::DoNotOptimize(value);
        });
    }
    finish(state, text.size());
}
BENCHMARK(JSONValue_PerLine)->Unit(benchmark::kMillisecond);

// Every tree kept; the counter is the heap the trees hold per byte of text.
void JSONValue_ParseLines(benchmark::State& state) {
    const std::string& text = runLines(std::size_t(state.range(0)));
    if (JSONValue::parseLines(text).size() != std::size_t(state.range(0))) {
        state.SkipWithError("generated lines do not all parse");
        return;
    }
    double kept = 0;
    FaultCounter faults{state};
    for (auto _ : state) {
        std::size_t before = heapInUse();
        auto values = JSONValue::parseLines(text);
        kept = double(heapInUse() - before) / double(text.size());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["heapPerByte"] = kept;
    finish(state, text.size());
}
BENCHMARK(JSONValue_ParseLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void JSONValue_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    FaultCounter faults{state};
    double kept = 0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        JSONValue value = JSONValue::parse(text);
        kept = double(heapInUse() - before) / double(text.size());
        benchmark::DoNotOptimize(value);
    }
    state.counters["heapPerByte"] = kept;
    finish(state, text.size());
}
BENCHMARK(JSONValue_ParseLargeObject)->Unit(benchmark::kMillisecond);

// One parser that keeps its room from text to text, as simdjson's parser
// below does: the same object again, and the lines as the runs reader reads
// them.
void JSONReusingParser_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    JSONReusingParser parser;
    FaultCounter faults{state};
    for (auto _ : state) {
        const JSONValue& value = parser.parse(text);
        benchmark::DoNotOptimize(&value);
    }
    finish(state, text.size());
}
BENCHMARK(JSONReusingParser_ParseLargeObject)->Unit(benchmark::kMillisecond);

void JSONReusingParser_PerLine(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    JSONReusingParser parser;
    FaultCounter faults{state};
    for (auto _ : state) {
        forEachLine(text, [&](std::string_view line) {
            const JSONValue& value = parser.parse(line);
            benchmark::DoNotOptimize(&value);
        });
    }
    finish(state, text.size());
}
BENCHMARK(JSONReusingParser_PerLine)->Unit(benchmark::kMillisecond);

void JSONValue_WriteLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    JSONValue value = JSONValue::parse(text);
    for (auto _ : state) {
        std::string out = value.serialized();
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, text.size());
}
BENCHMARK(JSONValue_WriteLargeObject)->Unit(benchmark::kMillisecond);

#ifdef TESSA_HAVE_RAPIDJSON

// The default DOM: numbers converted, strings in situ not used.
void RapidJSON_PerLine(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    for (auto _ : state) {
        forEachLine(text, [](std::string_view line) {
            rapidjson::Document document;
            document.Parse(line.data(), line.size());
            benchmark::DoNotOptimize(document.HasParseError());
        });
    }
    finish(state, text.size());
}
BENCHMARK(RapidJSON_PerLine)->Unit(benchmark::kMillisecond);

// Held to the codec's guarantees: number literals kept as text, UTF-8 checked.
void RapidJSON_PerLineGuarded(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    for (auto _ : state) {
        forEachLine(text, [](std::string_view line) {
            rapidjson::Document document;
            document.Parse<flags>(line.data(), line.size());
            benchmark::DoNotOptimize(document.HasParseError());
        });
    }
    finish(state, text.size());
}
BENCHMARK(RapidJSON_PerLineGuarded)->Unit(benchmark::kMillisecond);

void RapidJSON_ParseLines(benchmark::State& state) {
    const std::string& text = runLines(std::size_t(state.range(0)));
    FaultCounter faults{state};
    double kept = 0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        // One pool for all the trees, as a user keeping many documents would
        // set it up (a document of its own pool takes a 64 KiB chunk).
        rapidjson::MemoryPoolAllocator<> pool;
        std::vector<rapidjson::Document> values;
        forEachLine(text, [&](std::string_view line) {
            rapidjson::Document document(&pool);
            document.Parse(line.data(), line.size());
            if (!document.HasParseError()) values.push_back(std::move(document));
        });
        kept = double(heapInUse() - before) / double(text.size());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["heapPerByte"] = kept;
    finish(state, text.size());
}
BENCHMARK(RapidJSON_ParseLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void RapidJSON_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    FaultCounter faults{state};
    double kept = 0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        kept = double(heapInUse() - before) / double(text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.counters["heapPerByte"] = kept;
    finish(state, text.size());
}
BENCHMARK(RapidJSON_ParseLargeObject)->Unit(benchmark::kMillisecond);

#endif

#ifdef TESSA_HAVE_SIMDJSON

// One reused DOM parser; the lines lie in one padded buffer, so each line is
// followed by readable padding.
void Simdjson_PerLine(benchmark::State& state) {
    const simdjson::padded_string text(runLines(lineCount));
    simdjson::dom::parser parser;
    FaultCounter faults{state};
    for (auto _ : state) {
        std::string_view all(text.data(), text.size());
        const char* p = all.data();
        const char* end = p + all.size();
        while (p < end) {
            const char* feed = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!feed) feed = end;
            if (feed > p) {
                auto result = parser.parse(p, std::size_t(feed - p), false);
                benchmark::DoNotOptimize(result.error());
            }
            p = feed < end ? feed + 1 : end;
        }
    }
    finish(state, text.size());
}
BENCHMARK(Simdjson_PerLine)->Unit(benchmark::kMillisecond);

void Simdjson_ParseLargeObject(benchmark::State& state) {
    const simdjson::padded_string text(largeObject());
    simdjson::dom::parser parser;
    FaultCounter faults{state};
    for (auto _ : state) {
        auto result = parser.parse(text);
        benchmark::DoNotOptimize(result.error());
    }
    finish(state, text.size());
}
BENCHMARK(Simdjson_ParseLargeObject)->Unit(benchmark::kMillisecond);

#endif

#ifdef TESSA_HAVE_NLOHMANN

void Nlohmann_PerLine(benchmark::State& state) {
    const std::string& text = runLines(lineCount);
    for (auto _ : state) {
        forEachLine(text, [](std::string_view line) {
            auto value = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false);
            benchmark::DoNotOptimize(value.is_discarded());
        });
    }
    finish(state, text.size());
}
BENCHMARK(Nlohmann_PerLine)->Unit(benchmark::kMillisecond);

// Split at line feeds and skip empty and unreadable lines, as the codec does.
void Nlohmann_ParseLines(benchmark::State& state) {
    const std::string& text = runLines(std::size_t(state.range(0)));
    double kept = 0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        std::vector<nlohmann::ordered_json> values;
        forEachLine(text, [&](std::string_view line) {
            auto value = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false);
            if (!value.is_discarded()) values.push_back(std::move(value));
        });
        kept = double(heapInUse() - before) / double(text.size());
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["heapPerByte"] = kept;
    finish(state, text.size());
}
BENCHMARK(Nlohmann_ParseLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Nlohmann_ParseLargeObject(benchmark::State& state) {
    const std::string& text = largeObject();
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    finish(state, text.size());
}
BENCHMARK(Nlohmann_ParseLargeObject)->Unit(benchmark::kMillisecond);

void Nlohmann_WriteLargeObject(benchmark::State& state) {
    auto value = nlohmann::ordered_json::parse(largeObject());
    const std::size_t size = largeObject().size();
    for (auto _ : state) {
        std::string out = value.dump(2);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, size);
}
BENCHMARK(Nlohmann_WriteLargeObject)->Unit(benchmark::kMillisecond);

#endif

// A contender whose library is missing says so in the results rather than
// leaving its rows out unnoticed (`make bench` installs them all).
[[maybe_unused]] void skippedContender(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    for (auto _ : state) {
    }
}
#ifndef TESSA_HAVE_RAPIDJSON
BENCHMARK_CAPTURE(skippedContender, RapidJSON, "skipped: RapidJSON (rapidjson-dev) is not installed");
#endif
#ifndef TESSA_HAVE_SIMDJSON
BENCHMARK_CAPTURE(skippedContender, simdjson, "skipped: simdjson (libsimdjson-dev) is not installed");
#endif
#ifndef TESSA_HAVE_NLOHMANN
BENCHMARK_CAPTURE(skippedContender, nlohmann, "skipped: nlohmann::json (nlohmann-json3-dev) is not installed");
#endif

} // namespace

BENCHMARK_MAIN();
