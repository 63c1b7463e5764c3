// Generated runs.jsonl text for the benchmarks: compact run objects, one a
// line, in the shape the bot writes (projects, heads, Czech titles, two passes,
// the occasional failed run and ticket).
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <string>

namespace tessaline::bench {

inline void appendInt(std::string& out, std::int64_t value) {
    // The longest 64-bit value, with its sign, takes 20 characters, so the conversion cannot run
    // out of room. `to_chars` writes no terminating zero; the returned pointer marks the end.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// Costs are kept as whole ten-thousandths until they are written: 12345 becomes 1.2345. `to_chars`
// without a precision gives the shortest text that reads back as the same double.
inline void appendCost(std::string& out, std::uint64_t tenThousandths) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, double(tenThousandths) / 10000.0).ptr;
    out.append(buffer, end);
}

// Zero-padded to two digits, so 7 gives "07". The value must be 0 to 99; beyond that the first
// character is no longer a digit.
inline void appendTwo(std::string& out, int value) {
    out.push_back(char('0' + value / 10));
    out.push_back(char('0' + value % 10));
}

// A timestamp like "2025-05-14T09:03:27.512Z" from seconds since 2025-01-01.
inline void appendTimestamp(std::string& out, std::int64_t seconds, int millis) {
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `seconds` must not be negative. For example 5 000 000 is 57 whole days and 75 200 seconds;
    // taking off January's 31 days leaves 26, so the result is 2025-02-27T20:53:20.
    std::int64_t days = seconds / 86400;
    int secondOfDay = int(seconds % 86400);
    int year = 2025;
    while (days >= 365)
        days -= 365, ++year; // no leap years in the generated span matter here
    int month = 0;
    // `days` is below 365 here and the table adds up to 365, so the loop stops in December at the
    // latest and `month` stays inside the table.
    while (days >= monthDays[month])
        days -= monthDays[month++];
    out.push_back('"');
    appendInt(out, year);
    out.push_back('-');
    appendTwo(out, month + 1);
    out.push_back('-');
    appendTwo(out, int(days) + 1);
    out.push_back('T');
    appendTwo(out, secondOfDay / 3600);
    out.push_back(':');
    appendTwo(out, secondOfDay / 60 % 60);
    out.push_back(':');
    appendTwo(out, secondOfDay % 60);
    out.push_back('.');
    // Three digits in two steps, for 0 to 999: 512 gives "5" and "12", while 7 gives "0" and "07".
    out.push_back(char('0' + millis / 100));
    appendTwo(out, millis % 100);
    out.append("Z\"");
}

// A xorshift generator: the same seed yields the same sequence of numbers. The seed must not be
// zero, because shifting and xoring zero gives zero again and every draw would be the same.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1; `n` must not be zero.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// The projects, authors and merge request titles of the generated files, as
// JSON string contents.
inline constexpr const char* generatedProjects[] = {"group/app", "group/api", "platform/infra-tools",
                                                    "mobile/ios-client"};
inline constexpr const char* generatedAuthors[] = {"jan.novak", "petra.svobodova", "tomas.dvorak", "eva.cerna"};
inline constexpr const char* generatedTitles[] = {
    "Oprava výpočtu DPH u zálohových faktur",
    "Přidat stránkování do seznamu objednávek",
    "Refactor: split the session store into read and write paths",
    "Zrychlení importu ceníků – dávkové zápisy",
    "Fix flaky \\\"checkout\\\" test on CI",
};

// Each `below` call advances the shared generator, so adding, removing or moving one changes the
// rest of this line and the lines after it. `index` sets only the start time and the archive path.
inline std::string generatedRunLine(std::size_t index, Random& random) {
    const auto& projects = generatedProjects;
    const auto& authors = generatedAuthors;
    const auto& titles = generatedTitles;
    // Repeated entries are weights: of nine equally likely picks, three are "posted", two are
    // "shadow" and the others have one each.
    static const char* outcomes[] = {"posted",     "posted",          "posted",     "shadow", "shadow",
                                     "superseded", "needs_attention", "head_moved", "failed"};
    static const char* models[] = {"claude-sonnet-4-5", "claude-opus-4-1", "gpt-5-codex"};
    static const char hex[] = "0123456789abcdef";

    std::string line;
    line.reserve(900);
    const char* outcome = outcomes[random.below(9)];
    bool failed = std::string_view(outcome) == "failed";
    // Each run starts in the first 300 seconds of its own ten-minute slot, so start times rise
    // with the index: run 2 starts between 1200 and 1499.
    std::int64_t start = std::int64_t(index) * 600 + std::int64_t(random.below(300));

    line.append("{\"project\":\"");
    line.append(projects[random.below(4)]);
    line.append("\",\"iid\":");
    appendInt(line, 1 + std::int64_t(random.below(4000)));
    line.append(",\"headSha\":\"");
    for (int i = 0; i < 40; ++i)
        line.push_back(hex[random.below(16)]);
    line.append("\",\"author\":\"");
    line.append(authors[random.below(4)]);
    line.append("\",\"title\":\"");
    line.append(titles[random.below(5)]);
    line.append("\",\"kind\":\"");
    line.append(random.below(4) == 0 ? "rereview" : "review");
    line.append("\",\"outcome\":\"");
    line.append(outcome);
    line.append("\"");
    // A failed run has no recommendation; of the others, about one in three is a HOLD.
    if (!failed)
        line.append(random.below(3) == 0 ? ",\"recommendation\":\"HOLD\""
                                         : ",\"recommendation\":\"APPROVE\"");
    // In ten-thousandths of a dollar. A failed run stops after its first pass, so its total is
    // `cost1` alone. Otherwise the total matches the two passes written below: 1500 and 4000 give
    // 0.55.
    std::uint64_t cost1 = 500 + random.below(9000), cost2 = 1000 + random.below(20000);
    line.append(",\"costUsd\":");
    appendCost(line, failed ? cost1 : cost1 + cost2);
    line.append(",\"startedAt\":");
    appendTimestamp(line, start, int(random.below(1000)));
    line.append(",\"finishedAt\":");
    appendTimestamp(line, start + 60 + std::int64_t(random.below(900)), int(random.below(1000)));
    line.append(",\"archivePath\":\"/home/jan/.local/state/tessaline/runs/");
    appendInt(line, std::int64_t(index));
    line.append("\"");
    if (failed)
        line.append(random.below(2) ? ",\"error\":\"pass2_timeout\""
                                    : ",\"error\":\"git fetch failed: exit 128\"");
    line.append(",\"mr\":{\"webUrl\":\"https://gitlab.com/group/app/-/merge_requests/42\"");
    if (random.below(2)) line.append(",\"ticket\":\"ABC-1234\"");
    line.append("}");
    // Matches the total above: a failed run lists only "pass1".
    for (int pass = 1; pass <= (failed ? 1 : 2); ++pass) {
        const char* model = models[random.below(3)];
        line.append(pass == 1 ? ",\"pass1\":{\"model\":\"" : ",\"pass2\":{\"model\":\"");
        line.append(model);
        line.append("\",\"resolvedModel\":\"");
        line.append(model);
        line.append("-20250929\",\"costUsd\":");
        appendCost(line, pass == 1 ? cost1 : cost2);
        line.append(",\"durationMs\":");
        appendInt(line, 20000 + std::int64_t(random.below(400000)));
        line.append(random.below(20) == 0 ? ",\"subtype\":\"error_max_budget_usd\"}"
                                          : ",\"subtype\":\"success\"}");
    }
    line.append("}");
    return line;
}

// One generator runs through all lines, so a line depends on those before it as well as on its
// index. The reservation of 900 bytes a line only spares regrowing the text; longer lines still
// fit.
inline std::string generatedRunsJSONL(std::size_t count, std::uint64_t seed = 0x9E3779B97F4A7C15ULL) {
    Random random{seed};
    std::string text;
    text.reserve(count * 900);
    for (std::size_t i = 0; i < count; ++i) {
        text.append(generatedRunLine(i, random));
        text.push_back('\n');
    }
    return text;
}

// The generated text of `count` runs, made once per count and kept.
inline const std::string& runLines(std::size_t count) {
    // Benchmarks hold on to the returned reference. It stays valid because a map does not move its
    // entries when others are added.
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(count);
    if (it == cache.end()) it = cache.emplace(count, generatedRunsJSONL(count)).first;
    return it->second;
}

} // namespace tessaline::bench
