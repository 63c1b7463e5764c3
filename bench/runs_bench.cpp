// Reading the bot's run history (runs.jsonl into run records) and picking one
// run's lines out of an 8 MiB tail of its log.
#include "core/run_log.h"
#include "core/run_record.h"
#include "run_lines.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

// Heap accounting for the peak-memory counter: every operator new of the
// process is counted (current and highest bytes).
namespace {
// Both counters use the usable size of a block, not the size asked for. A release can then
// subtract what the allocation added without storing the size anywhere.
std::atomic<std::size_t> heapNow{0};
std::atomic<std::size_t> heapPeak{0};

void* counted(std::size_t size) {
    // `operator new` has to return a usable pointer even for size zero, while `malloc(0)` may
    // return null, so at least one byte is requested.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // `fetch_add` returns the value from before the addition, so the block's size is added once
    // more to get the present total.
    std::size_t now = heapNow.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    // A failed exchange reloads `peak` with the value now stored. The loop therefore ends once
    // this total is written or another thread has recorded one at least as high.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void released(void* p) {
    // Deleting null is allowed and must not touch the counter.
    if (!p) return;
    // The size has to be read before `free`, as the block may not be inspected afterwards.
    heapNow.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
} // namespace

// These operators replace the standard ones for the whole program. All of them go through
// `counted` and `released`, so that memory taken with `malloc` is given back with `free`.
void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    released(p);
}
void operator delete[](void* p) noexcept {
    released(p);
}
// The size passed in is ignored, since `released` asks the allocator for it.
void operator delete(void* p, std::size_t) noexcept {
    released(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    released(p);
}

using namespace tessaline;

namespace {

using bench::runLines;

void RunsLog_Parse(benchmark::State& state) {
    const std::size_t count = std::size_t(state.range(0));
    const std::string& text = runLines(count);
    // Checked once before timing. If some lines were not read, the item rate and the heap figures
    // would describe fewer runs than `count`.
    if (RunsLog::parse(text).size() != count) {
        state.SkipWithError("generated runs do not all read");
        return;
    }
    double peak = 0, kept = 0;
    for (auto _ : state) {
        const std::size_t before = heapNow.load();
        // The peak restarts from the heap in use now, so neither the input text nor an earlier
        // iteration's peak shows in the difference.
        heapPeak.store(before);
        std::vector<RunRecord> runs = RunsLog::parse(text);
        peak = double(heapPeak.load() - before);
        // Read while `runs` is still alive, so this is what the records hold after parsing has
        // dropped its temporary memory. The counters show the values of the last iteration.
        kept = double(heapNow.load() - before);
        benchmark::DoNotOptimize(runs.data());
    }
    // Peak and retained heap of one read, in MiB.
    state.counters["peakMiB"] = peak / 1048576.0;
    state.counters["keptMiB"] = kept / 1048576.0;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}
BENCHMARK(RunsLog_Parse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A log tail of RunLog::tailBytes: records of 200 merge requests in three
// projects, one every two seconds.
const std::string& logTail() {
    static const std::string text = [] {
        static const char* projects[] = {"group/app", "group/api", "platform/infra-tools"};
        static const char* messages[] = {"review start", "pass1 done", "fetching diff", "pass2 done",
                                         "posted"};
        bench::Random random{42};
        std::string out;
        std::int64_t seconds = 0;
        // Only whole lines are added, so the text can pass `tailBytes` by less than one line.
        while (out.size() < RunLog::tailBytes) {
            std::string line = "{\"ts\":";
            bench::appendTimestamp(line, seconds, 0);
            seconds += 2;
            line += ",\"level\":\"info\",\"msg\":\"";
            line += messages[random.below(5)];
            line += "\",\"project\":\"";
            line += projects[random.below(3)];
            line += "\",\"iid\":";
            bench::appendInt(line, 100 + std::int64_t(random.below(200)));
            line += ",\"head\":\"0123456789abcdef\",\"pass\":1,\"durationMs\":1234}\n";
            out += line;
        }
        return out;
    }();
    return text;
}

void RunLog_Lines(benchmark::State& state) {
    const std::string& text = logTail();
    std::size_t found = 0;
    for (auto _ : state) {
        // Asks for one of 200 merge requests in one of three projects, which about one generated
        // line in 600 carries.
        auto records = RunLog::lines(text, 150, "group/app", std::string("0123456789abcdef"), std::nullopt,
                                     std::nullopt, std::nullopt, RunLog::maxLines);
        found = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = double(found);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(RunLog_Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
