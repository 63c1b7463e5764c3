/*
 * Decides which runs pass a filter, and turns the filter's choices into stored texts and back.
 * Kinds are compared as bit masks: `kindBits` maps both a run and a set of wanted kinds to bits,
 * and one AND tells whether they share a kind. `forKept` holds the tests of span, project and
 * kinds in one place; `apply` and the two counting methods go through it, so a list and its count
 * follow the same rules. `fromRaw` searches the fixed lists of enumerators through `rawValue`, so
 * each spelling is written once.
 */
#include "core/run_filter.h"

#include "core/text.h"

#include <algorithm>

namespace tessaline {

std::string_view rawValue(RunFilterKind kind) {
    switch (kind) {
    case RunFilterKind::hold:
        return "hold";
    case RunFilterKind::approve:
        return "approve";
    case RunFilterKind::problem:
        return "problem";
    }
    return "";
}

// A kind missing from `allRunFilterKinds` could be written but not read back, so a new enumerator
// has to be added there too. An empty text matches no kind.
template <> std::optional<RunFilterKind> fromRaw<RunFilterKind>(std::string_view raw) {
    for (RunFilterKind kind : allRunFilterKinds) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::string_view rawValue(RunFilter::Period period) {
    switch (period) {
    case RunFilter::Period::twoDays:
        return "twoDays";
    case RunFilter::Period::week:
        return "week";
    }
    return "";
}

template <> std::optional<RunFilter::Period> fromRaw<RunFilter::Period>(std::string_view raw) {
    for (RunFilter::Period period : allRunFilterPeriods) {
        if (rawValue(period) == raw) return period;
    }
    return std::nullopt;
}

namespace {

// The recommendation in upper case equals the word (an upper-case ASCII word).
bool isRecommendation(std::string_view text, std::string_view word) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    }
    // This has to come before the length test: upper-casing text outside ASCII can change its
    // number of bytes. The loop below spares plain ASCII text a new string.
    if (!ascii) return uppercased(text) == word;
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

// The kinds of a run as bits (1 << kind), without building a set.
unsigned kindBits(const RunRecord& run) {
    // Hold and approve exclude each other, while problem is tested on its own. A run that
    // recommends HOLD and ended as `publish_failed` gets 1 | 4 = 5 and so passes a filter on
    // either kind.
    unsigned bits = 0;
    if (run.recommendation) {
        if (isRecommendation(*run.recommendation, "HOLD"))
            bits |= 1u << static_cast<unsigned>(RunFilterKind::hold);
        else if (isRecommendation(*run.recommendation, "APPROVE"))
            bits |= 1u << static_cast<unsigned>(RunFilterKind::approve);
    }
    if (run.isProblem()) bits |= 1u << static_cast<unsigned>(RunFilterKind::problem);
    return bits;
}

// An empty set gives 0, which `forKept` takes as no restriction on kinds.
unsigned kindBits(const std::set<RunFilterKind>& kinds) {
    unsigned bits = 0;
    for (RunFilterKind kind : kinds)
        bits |= 1u << static_cast<unsigned>(kind);
    return bits;
}

} // namespace

std::set<RunFilterKind> RunRecord::kinds() const {
    const unsigned bits = kindBits(*this);
    std::set<RunFilterKind> result;
    for (RunFilterKind kind : allRunFilterKinds) {
        if (bits & (1u << static_cast<unsigned>(kind))) result.insert(kind);
    }
    return result;
}

RunFilter RunFilter::fromStored(Period period, std::string_view storedProject, std::string_view storedKinds,
                                const std::vector<std::string>& reviewed) {
    RunFilter filter;
    filter.period = period;
    if (std::find(reviewed.begin(), reviewed.end(), storedProject) != reviewed.end())
        filter.project = std::string(storedProject);
    std::size_t start = 0;
    // `<=` lets the loop run once more for an empty piece at the end. "hold," has five characters:
    // the first piece leaves `start` at 5, the second is empty and dropped, and `start` becomes 6,
    // which ends the loop.
    while (start <= storedKinds.size()) {
        std::size_t comma = storedKinds.find(',', start);
        if (comma == std::string_view::npos) comma = storedKinds.size();
        if (auto kind = fromRaw<Kind>(storedKinds.substr(start, comma - start))) filter.kinds.insert(*kind);
        start = comma + 1;
    }
    return filter;
}

std::string RunFilter::storedKinds(const std::set<Kind>& kinds) {
    std::string text;
    for (Kind kind : allRunFilterKinds) {
        if (!kinds.contains(kind)) continue;
        if (!text.empty()) text += ',';
        text += rawValue(kind);
    }
    return text;
}

std::string_view RunFilter::title(Period period) {
    switch (period) {
    case Period::twoDays:
        return "dnes a včera";
    case Period::week:
        return "7 dní";
    }
    return "";
}

std::optional<DateSpan> RunFilter::bounds(Period period, Date now, const Calendar& calendar) {
    const Date today = calendar.startOfDay(now);
    // Today counts as one of the days, hence one less than the period's length. On 7 March the
    // week runs from the start of 1 March up to, but not including, the start of 8 March.
    const int back = period == Period::twoDays ? -1 : -6;
    return DateSpan{calendar.addingDays(today, back), calendar.addingDays(today, 1)};
}

namespace {

// A run that names no project belongs to the default project, so it passes when that path is the
// chosen one.
bool inProject(const RunRecord& run, const std::optional<std::string>& project, const ProjectScope& scope) {
    if (!project) return true;
    return run.project ? *run.project == *project : scope.defaultPath == *project;
}

// Calls `visit(at, run)` for each run of the span, project and kinds, in order.
template <class Visit>
void forKept(const std::vector<RunRecord>& runs, const std::optional<std::string>& project,
             const std::set<RunFilterKind>& kinds, const ProjectScope& scope, const DateSpan& span, Visit&& visit) {
    const unsigned wanted = kindBits(kinds);
    for (const RunRecord& run : runs) {
        const std::optional<Date> at = run.listedAt();
        if (!at || !span.contains(*at) || !inProject(run, project, scope)) continue;
        // One shared kind is enough; a run need not have every wanted kind. The run's bits are
        // worked out last, and only when kinds are wanted, since that means comparing texts.
        if (wanted != 0 && (kindBits(run) & wanted) == 0) continue;
        visit(*at, run);
    }
}

std::int64_t countKept(const std::vector<RunRecord>& runs, const std::optional<std::string>& project,
                       const std::set<RunFilterKind>& kinds, const ProjectScope& scope,
                       const std::optional<DateSpan>& span) {
    if (!span) return 0;
    std::int64_t total = 0;
    forKept(runs, project, kinds, scope, *span, [&](Date, const RunRecord&) { ++total; });
    return total;
}

} // namespace

std::vector<RunRecord> RunFilter::apply(const std::vector<RunRecord>& runs, const ProjectScope& scope,
                                        Date now, const Calendar& calendar) const {
    const std::optional<DateSpan> span = bounds(period, now, calendar);
    if (!span) return {};
    // Sorting moves these small entries instead of whole records, and only the kept runs are
    // copied at the end. The pointers hold because `runs` does not change during the call.
    struct Kept {
        Date at;
        const RunRecord* run;
    };
    std::vector<Kept> kept;
    forKept(runs, project, kinds, scope, *span, [&](Date at, const RunRecord& run) { kept.push_back({at, &run}); });
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.at > b.at; });
    std::vector<RunRecord> result;
    result.reserve(kept.size());
    for (const Kept& entry : kept)
        result.push_back(*entry.run);
    return result;
}

std::int64_t RunFilter::keptCount(const std::vector<RunRecord>& runs, const ProjectScope& scope, Date now,
                                  const Calendar& calendar) const {
    return countKept(runs, project, kinds, scope, bounds(period, now, calendar));
}

std::int64_t RunFilter::count(Kind kind, const std::vector<RunRecord>& runs, const ProjectScope& scope,
                              Date now, const Calendar& calendar) const {
    return countKept(runs, project, {kind}, scope, bounds(period, now, calendar));
}

} // namespace tessaline
