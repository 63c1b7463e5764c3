/*
 * Reads runs from JSON lines and derives their ids, moments, durations, problem states and cost
 * figures. `parse` hands each line to `readRun`, which walks the object's members once, reads the
 * two passes through `Pass::from`, and only then settles the cost and the id, as these depend on
 * several members. `RunRecord::from` uses the same reader for a single object, without a text
 * pool. `passCostsByKey` groups the passes of runs already read and leaves the figures to
 * `PassCosts::fromPasses`.
 */
#include "core/run_record.h"

#include "core/labels_run_error.h"
#include "core/model_family.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tessaline {

namespace {

// Texts of a run: through the reader's pool when there is one.
struct Texts {
    // Not owned, and may be null; each text is then made on its own.
    SharedText::Pool* pool;
    SharedText operator()(std::string_view text) const { return pool ? (*pool)(text) : SharedText(text); }
    std::optional<SharedText> text(const JSONValue& value) const {
        if (auto string = value.stringPtr()) return (*this)(*string);
        return std::nullopt;
    }
    // Texts that hardly ever repeat (heads, archive paths) are not pooled.
    static std::optional<SharedText> unique(const JSONValue& value) {
        if (auto string = value.stringPtr()) return SharedText(*string);
        return std::nullopt;
    }
    // Keeps the trimmed text, not the original. A blank text counts as absent, which lets
    // `passCostsByKey` fall back from a blank `model` to `resolvedModel`.
    std::optional<SharedText> nonBlankText(const JSONValue& value) const {
        auto string = value.stringPtr();
        if (!string) return std::nullopt;
        const std::string_view trimmed = trimmedView(*string);
        if (trimmed.empty()) return std::nullopt;
        return (*this)(trimmed);
    }
};

std::optional<Date> date(const JSONValue& value) {
    auto string = value.stringPtr();
    return string ? ISODate::parse(*string) : std::nullopt;
}

// Appends seconds written as the shortest text that reads back the same,
// always with a fraction in plain form ("90.0", "1.25", "1741340400.123");
// exponent form below 1e-4 and from 2^53 on ("1e-05", "1e+16").
void appendSeconds(std::string& out, double seconds) {
    // The result's error code is not checked because the text has to fit: the plain form is used
    // only below 2^53, so it has at most 16 digits before the point. Plain form without that bound
    // could need over 300 digits.
    char buffer[64];
    const double magnitude = std::fabs(seconds);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    out.append(text);
    if (plain && text.find('.') == std::string_view::npos) out.append(".0");
}

} // namespace

// Any object gives a pass, even one with none of the known members; any other JSON value gives
// none.
std::optional<RunRecord::Pass> RunRecord::Pass::from(const JSONValue& json, SharedText::Pool* pool) {
    if (!json.isObject()) return std::nullopt;
    const Texts texts{pool};
    Pass pass;
    // One pass over the members; the first member with a key counts.
    unsigned seen = 0;
    // Answers true once per bit and marks it at the same time. The mark is set before the value is
    // looked at, so a first `"model": null` still keeps a later `model` out.
    const auto first = [&seen](unsigned bit) {
        if (seen & bit) return false;
        seen |= bit;
        return true;
    };
    for (auto [key, value] : json.members()) {
        if (key == "model") {
            if (first(1)) pass.model = texts.nonBlankText(value);
        } else if (key == "resolvedModel") {
            if (first(2)) pass.resolvedModel = texts.nonBlankText(value);
        } else if (key == "costUsd") {
            if (first(4)) pass.costUsd = value.doubleValue().value_or(0);
        } else if (key == "durationMs") {
            if (first(8)) pass.durationMs = value.intValue();
        } else if (key == "subtype") {
            if (first(16)) pass.subtype = texts.text(value);
        }
    }
    return pass;
}

namespace {

// Built in place: "<project>!<iid>" or "<iid>" (as MergeRequestKey::string
// writes the key), then ":<head or ?>:<seconds>".
std::string identifierOf(const std::optional<std::string_view>& project, std::int64_t iid,
                         const std::optional<std::string_view>& headSha, const std::optional<Date>& startedAt) {
    const std::string_view head = headSha.value_or("?");
    std::string id;
    // Room for the longest parts: 20 characters hold any 64-bit integer with its sign, and 32 the
    // seconds. This only saves reallocations; the id does not depend on it.
    id.reserve((project ? project->size() + 1 : 0) + 20 + 1 + head.size() + 1 + 32);
    if (project) {
        id.append(*project);
        id.push_back('!');
    }
    char digits[24];
    id.append(digits, std::to_chars(digits, digits + sizeof digits, iid).ptr);
    id.push_back(':');
    id.append(head);
    id.push_back(':');
    appendSeconds(id, startedAt ? secondsSince1970(*startedAt) : 0.0);
    return id;
}

// The view points into the given text, so that text has to outlive it.
std::optional<std::string_view> viewOf(const std::optional<SharedText>& text) {
    if (!text) return std::nullopt;
    return text->view();
}

} // namespace

// Shares `identifierOf` with `readRun`, so an id built here from the same four values equals the
// `id` of the record read.
std::string RunRecord::identifier(const std::optional<std::string>& project, std::int64_t iid,
                                  const std::optional<std::string>& headSha,
                                  const std::optional<Date>& startedAt) {
    return identifierOf(project ? std::optional<std::string_view>(*project) : std::nullopt, iid,
                        headSha ? std::optional<std::string_view>(*headSha) : std::nullopt, startedAt);
}

namespace {

// The members a run reads, one bit each.
constexpr std::uint32_t iidBit = 1u << 0;
constexpr std::uint32_t outcomeBit = 1u << 1;
constexpr std::uint32_t pass1Bit = 1u << 2;
constexpr std::uint32_t pass2Bit = 1u << 3;
constexpr std::uint32_t startedAtBit = 1u << 4;
constexpr std::uint32_t headShaBit = 1u << 5;
constexpr std::uint32_t projectBit = 1u << 6;
constexpr std::uint32_t authorBit = 1u << 7;
constexpr std::uint32_t titleBit = 1u << 8;
constexpr std::uint32_t kindBit = 1u << 9;
constexpr std::uint32_t recommendationBit = 1u << 10;
constexpr std::uint32_t finishedAtBit = 1u << 11;
constexpr std::uint32_t archivePathBit = 1u << 12;
constexpr std::uint32_t errorBit = 1u << 13;
constexpr std::uint32_t costBit = 1u << 14;
constexpr std::uint32_t mrBit = 1u << 15;

// Sorting keys by length first leaves at most four comparisons for a key; 0 means the run does not
// read it. A new member needs a bit of its own, a comparison under the case of its exact length
// ("costUsd" stands under 7), and a case in `readRun`.
std::uint32_t memberBit(std::string_view key) {
    switch (key.size()) {
    case 2:
        return key == "mr" ? mrBit : 0;
    case 3:
        return key == "iid" ? iidBit : 0;
    case 4:
        return key == "kind" ? kindBit : 0;
    case 5:
        if (key == "pass1") return pass1Bit;
        if (key == "pass2") return pass2Bit;
        if (key == "title") return titleBit;
        if (key == "error") return errorBit;
        return 0;
    case 6:
        return key == "author" ? authorBit : 0;
    case 7:
        if (key == "outcome") return outcomeBit;
        if (key == "headSha") return headShaBit;
        if (key == "project") return projectBit;
        if (key == "costUsd") return costBit;
        return 0;
    case 9:
        return key == "startedAt" ? startedAtBit : 0;
    case 10:
        return key == "finishedAt" ? finishedAtBit : 0;
    case 11:
        return key == "archivePath" ? archivePathBit : 0;
    case 14:
        return key == "recommendation" ? recommendationBit : 0;
    default:
        return 0;
    }
}

// Fills `run` (a fresh record) from the object in one pass over its members,
// the first member with a key counting; false when it is no run.
bool readRun(const JSONValue& json, RunRecord& run, SharedText::Pool* pool) {
    if (!json.isObject()) return false;
    const Texts texts{pool};
    std::uint32_t seen = 0;
    // Kept apart as optionals until the end, so that a missing member can be told from a value
    // such as 0.
    std::optional<std::int64_t> iid;
    std::optional<SharedText> outcome;
    std::optional<double> cost;
    for (auto [key, value] : json.members()) {
        const std::uint32_t bit = memberBit(key);
        if (bit == 0 || (seen & bit)) continue;
        // Marked before the value is read: the first member with a key counts even when its value
        // turns out unusable.
        seen |= bit;
        switch (bit) {
        case iidBit:
            iid = value.intValue();
            break;
        case outcomeBit:
            outcome = texts.text(value);
            break;
        case pass1Bit:
            run.pass1 = RunRecord::Pass::from(value, pool);
            break;
        case pass2Bit:
            run.pass2 = RunRecord::Pass::from(value, pool);
            break;
        case startedAtBit:
            run.startedAt = date(value);
            break;
        case headShaBit:
            run.headSha = Texts::unique(value);
            break;
        case projectBit:
            run.project = texts.text(value);
            break;
        case authorBit:
            run.author = texts.text(value);
            break;
        case titleBit:
            run.title = texts.text(value);
            break;
        case kindBit:
            run.kind = texts.text(value);
            break;
        case recommendationBit:
            run.recommendation = texts.text(value);
            break;
        case finishedAtBit:
            run.finishedAt = date(value);
            break;
        case archivePathBit:
            run.archivePath = Texts::unique(value);
            break;
        case errorBit:
            run.error = texts.text(value);
            break;
        case costBit:
            cost = value.doubleValue();
            break;
        case mrBit:
            if (const JSONValue* ticket = value.find("ticket"))
                run.ticket = texts.nonBlankText(*ticket);
            break;
        }
    }
    // A run needs a readable iid and outcome; the other members may be missing. By now `run` may
    // be partly filled, so a caller that gets false has to drop the record.
    if (!iid || !outcome) return false;

    run.iid = *iid;
    run.outcome = std::move(*outcome);
    // The run's own cost wins, even when it is 0. Without one the passes are added up: 1.5 and
    // 0.25 give 1.75, and no passes give 0.
    if (cost) {
        run.costUsd = *cost;
    } else {
        double sum = 0;
        if (run.pass1) sum += run.pass1->costUsd;
        if (run.pass2) sum += run.pass2->costUsd;
        run.costUsd = sum;
    }
    // Built last, because the project, head and start it is made of may stand anywhere in the
    // object.
    run.id = identifierOf(viewOf(run.project), run.iid, viewOf(run.headSha), run.startedAt);
    return true;
}

} // namespace

std::optional<RunRecord> RunRecord::from(const JSONValue& json) {
    std::optional<RunRecord> run(std::in_place);
    if (!readRun(json, *run, nullptr)) return std::nullopt;
    return run;
}

// A run without a finish is placed at its start. With neither it has no moment, and the day groups
// and filters leave it out.
std::optional<Date> RunRecord::listedAt() const {
    return finishedAt ? finishedAt : startedAt;
}

// The time between the two stamps is preferred. Otherwise the passes' milliseconds are added, and
// a pass without a duration is passed over: 60000 ms in one pass and nothing in the other give 60
// seconds. With no duration at all the result is absent rather than 0.
std::optional<double> RunRecord::duration() const {
    if (startedAt && finishedAt) return secondsBetween(*startedAt, *finishedAt);
    std::optional<double> sumMs;
    for (const std::optional<Pass>* pass : {&pass1, &pass2}) {
        if (*pass && (*pass)->durationMs) sumMs = sumMs.value_or(0) + double(*(*pass)->durationMs);
    }
    if (!sumMs) return std::nullopt;
    return *sumMs / 1000.0;
}

// The same three outcomes get the failure and attention tones in `errorTone`; a new problem
// outcome has to be added in both. The comparison is exact, so an outcome not listed here is no
// problem.
bool RunRecord::isProblem() const {
    return outcome == "failed" || outcome == "publish_failed" || outcome == "needs_attention";
}

RunRecord::ErrorTone RunRecord::errorTone() const {
    if (outcome == "failed" || outcome == "publish_failed") return ErrorTone::failure;
    if (outcome == "needs_attention") return ErrorTone::attention;
    return ErrorTone::note;
}

// `publish_failed` does not count here, and neither does a failed run that carries a
// recommendation.
bool RunRecord::failedWithoutVerdict() const {
    return outcome == "failed" && !recommendation;
}

std::optional<std::string> RunRecord::shownError() const {
    if (!error) return std::nullopt;
    return Labels::runError(*error);
}

PassCosts PassCosts::fromPasses(const std::vector<RunRecord::Pass>& passes) {
    PassCosts costs;
    // The code below needs at least one value: `values.back()` and the median's index have nothing
    // to read in an empty vector.
    if (passes.empty()) return costs;
    std::vector<double> values;
    values.reserve(passes.size());
    for (const RunRecord::Pass& pass : passes) {
        values.push_back(pass.costUsd);
        if (pass.subtype == "error_max_budget_usd") ++costs.stoppedByCap;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    costs.count = std::int64_t(n);
    costs.maxUsd = values.back();
    // The upper middle is at n / 2. Costs 0.5, 1, 2 and 4 give (1 + 2) * 0.5 = 1.5; an odd count
    // takes the middle value itself.
    costs.medianUsd = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
    return costs;
}

namespace RunsLog {

std::vector<RunRecord> parse(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto nextFeed = [end](const char* p) {
        const void* feed = std::memchr(p, '\n', std::size_t(end - p));
        return feed ? static_cast<const char*>(feed) : end;
    };
    // Past the line feed (or at the end).
    const auto after = [end](const char* feed) { return feed < end ? feed + 1 : end; };
    // Records are large: reserve once, for the lines that hold anything (a
    // tail of blank lines asks for nothing).
    const auto skipBlank = [end](const char* p) {
        while (p < end && *p == '\n')
            ++p;
        return p;
    };
    std::size_t lines = 0;
    // Steps through the text just as the reading loop below does, so both see the same lines:
    // "a\n\n\nb" counts as two.
    for (const char* p = skipBlank(begin); p < end; p = skipBlank(after(nextFeed(p))))
        ++lines;
    std::vector<RunRecord> runs;
    // Each line adds at most one record, so this is enough for the whole loop and the large
    // records are not moved while the vector fills.
    runs.reserve(lines);
    SharedText::Pool pool;
    // Line by line into one reused tree, so that only one line's tree is alive
    // at a time.
    JSONReusingParser parser;
    for (const char* p = skipBlank(begin); p < end;) {
        const char* feed = nextFeed(p);
        // Read in place: records are large.
        runs.emplace_back();
        // Stays false both when the parser throws and when the object is no run. Either way the
        // record added above, perhaps half filled, is taken off again.
        bool read = false;
        try {
            read = readRun(parser.parse(std::string_view(p, std::size_t(feed - p))), runs.back(), &pool);
        } catch (const JSONParseError&) {
            // A torn or foreign line is left out.
        }
        if (!read) runs.pop_back();
        p = skipBlank(after(feed));
    }
    return runs;
}

// Any `pass` other than 1 selects the second pass.
std::map<std::string, PassCosts> passCostsByKey(const std::vector<RunRecord>& runs, int pass,
                                                const KeyFunction& keyOf) {
    std::map<std::string, std::vector<RunRecord::Pass>> groups;
    for (const RunRecord& run : runs) {
        const std::optional<RunRecord::Pass>& chosen = pass == 1 ? run.pass1 : run.pass2;
        // Passes without a cost would pull the median down. Written as a negated `>`, the test
        // also drops a NaN, which `<= 0` would let through into the sort.
        if (!chosen || !(chosen->costUsd > 0)) continue;
        // The model as named goes before the resolved one; a pass with neither cannot be assigned
        // to a key and is left out.
        const std::optional<SharedText>& model = chosen->model ? chosen->model : chosen->resolvedModel;
        if (!model) continue;
        std::string key = keyOf ? keyOf(*model) : ModelFamily::budgetKey(*model);
        groups[std::move(key)].push_back(*chosen);
    }
    std::map<std::string, PassCosts> costs;
    // A group exists only because a pass was put into it, so none of the figures comes from an
    // empty list.
    for (const auto& [key, passes] : groups)
        costs.emplace(key, PassCosts::fromPasses(passes));
    return costs;
}

} // namespace RunsLog

} // namespace tessaline
