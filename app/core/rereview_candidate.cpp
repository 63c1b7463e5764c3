/*
 * Finds the report's decisions that still wait on a re-review and turns them into a sorted list of
 * candidates. A decision is dropped when a settled run of the same merge request already reviewed
 * its head. That lookup works either from the raw runs, in a table built for one call, or from a
 * SettledRunHeads index that can serve many calls; both feed the same filter. The results point
 * into the report's decisions, and the candidate step then copies them or takes over equal
 * candidates from an earlier list.
 */
#include "core/rereview_candidate.h"

#include "core/manual_review.h"
#include "core/project_scope.h"
#include "core/run_record.h"
#include "core/settled_run_heads.h"
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tessaline {

namespace {

using Decision = DryRunReport::Decision;

// The decisions waiting on a re-review whose head no settled run of the same
// merge request reviewed yet, in report order; `settledOf(head)` gives the
// settled runs of a head.
template <class SettledOf>
std::vector<const Decision*> unhandled(const std::vector<Decision>& decisions, const ProjectScope& scope,
                                       SettledOf settledOf) {
    std::vector<const Decision*> found;
    for (const Decision& decision : decisions) {
        if (!decision.rereview) continue;
        // Without a head there is nothing to match a run against, so the decision stays waiting.
        if (const auto& head = decision.rereview->head) {
            // The const reference binds to a vector owned by the caller or keeps a returned span
            // alive, so both kinds of `settledOf` work.
            const auto& settled = settledOf(*head);
            const bool handled = std::any_of(settled.begin(), settled.end(), [&](const RunRecord* run) {
                // The head alone is not enough: another merge request can have the same commit as
                // its head.
                return scope.isSame(run->iid, run->project, decision.iid, decision.project);
            });
            if (handled) continue;
        }
        // Points into `decisions`, so the result holds only while the report lives and its
        // decisions are not changed.
        found.push_back(&decision);
    }
    return found;
}

// Those decisions as candidates: newest change first (none last), then the
// project's text (none first), then the iid; sorted as keys, each candidate
// made once.
std::vector<RereviewCandidate> candidates(const std::vector<const Decision*>& waiting,
                                          const ManualStart::Gate& gate,
                                          std::vector<RereviewCandidate> earlier = {}) {
    struct Key {
        Date changedAt;
        const std::string* project;
        std::int64_t iid;
        const Decision* decision;
    };
    std::vector<Key> keys;
    keys.reserve(waiting.size());
    // A queue names a few projects many times: each is composed once.
    std::unordered_map<std::string, std::string> composed;
    // Stands for a missing project in the sort keys and in the string views below, so it must
    // outlive them.
    const std::string none;
    for (const Decision* decision : waiting) {
        const std::string& project = decision->project ? *decision->project : none;
        auto found = composed.find(project);
        // The key keeps the address of the composed text. An unordered_map leaves its elements in
        // place when it grows, so earlier addresses stay valid while more projects are added.
        if (found == composed.end()) found = composed.emplace(project, canonicallyComposed(project)).first;
        // A decision without a change time gets the smallest date, which the newest-first order
        // puts last.
        keys.push_back(Key{decision->rereview->changedAt.value_or(Date::min()), &found->second, decision->iid, decision});
    }
    // Stable, so decisions equal in all three keys keep their report order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.changedAt != b.changedAt) return a.changedAt > b.changedAt;
        if (*a.project != *b.project) return *a.project < *b.project;
        return a.iid < b.iid;
    });
    // The earlier candidates by iid and project, to be taken over when they
    // stayed the same.
    using Place = std::tuple<std::int64_t, std::string_view, std::size_t>;
    // The project views point into `earlier`, so this table may be read only until candidates are
    // moved out of it. The position comes last in the tuple, so equal iid and project are ordered
    // by it.
    std::vector<Place> before;
    before.reserve(earlier.size());
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        const Decision& decision = earlier[i].decision;
        before.emplace_back(decision.iid, decision.project ? std::string_view(*decision.project) : none, i);
    }
    std::sort(before.begin(), before.end());
    // Which earlier candidate each new one is, found before any is moved.
    constexpr std::size_t fresh = std::size_t(-1);
    std::vector<std::size_t> from(keys.size(), fresh);
    std::vector<bool> used(earlier.size(), false);
    std::vector<bool> running(keys.size(), false);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Decision& decision = *keys[k].decision;
        // Worked out afresh from the gate: a candidate whose job has started or ended since then
        // no longer matches and is built anew.
        running[k] = gate.scope.holds(gate.jobs, decision.iid, decision.project);
        const std::string_view project = decision.project ? std::string_view(*decision.project) : none;
        // Position 0 makes the search land on the first entry for this iid and project. With
        // entries (7, "a", 0) and (7, "a", 3), the first matching decision takes 0 and a duplicate
        // goes on to 3. The project is compared as written, not composed; another spelling only
        // means a new candidate.
        for (auto at = std::lower_bound(before.begin(), before.end(), Place{decision.iid, project, 0});
             at != before.end() && std::get<0>(*at) == decision.iid && std::get<1>(*at) == project; ++at) {
            const std::size_t i = std::get<2>(*at);
            const RereviewCandidate& candidate = earlier[i];
            // `used` lets each earlier candidate be taken once; a second move would hand out an
            // emptied one.
            if (!used[i] && candidate.running == running[k] && candidate.decision == decision &&
                candidate.rereview == *decision.rereview) {
                from[k] = i;
                used[i] = true;
                break;
            }
        }
    }
    std::vector<RereviewCandidate> sorted;
    sorted.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Decision& decision = *keys[k].decision;
        if (from[k] != fresh)
            sorted.push_back(std::move(earlier[from[k]]));
        else
            sorted.push_back(RereviewCandidate{decision, *decision.rereview, bool(running[k])});
    }
    return sorted;
}

} // namespace

// Keeps pointers to the records, so `runs` must outlive the index and must not be reallocated.
SettledRunHeads::SettledRunHeads(const std::vector<RunRecord>& runs) {
    struct Entry {
        std::uint64_t prefix;
        std::string_view head;
        const RunRecord* run;
    };
    std::vector<Entry> entries;
    for (const RunRecord& run : runs) {
        if (!run.headSha || !SettledRunHeads::isSettled(run.outcome)) continue;
        const std::string_view head = run.headSha->view();
        entries.push_back({prefix(head), head, &run});
    }
    // The order, prefix first and then the whole head, is the one `of` searches by and must stay
    // the same as the comparison of the pairs in `heads_`. Being stable, it keeps the runs of one
    // head in their given order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.head < b.head;
    });
    heads_.reserve(entries.size());
    runs_.reserve(entries.size());
    for (const Entry& entry : entries) {
        // `heads_` and `runs_` run in parallel: the same position in both belongs to one run.
        heads_.emplace_back(entry.prefix, entry.head);
        runs_.push_back(entry.run);
    }
}

std::span<const RunRecord* const> SettledRunHeads::of(std::string_view head) const {
    const std::pair<std::uint64_t, std::string_view> key{prefix(head), head};
    const auto [first, last] = std::equal_range(heads_.begin(), heads_.end(), key);
    // The range found in `heads_` is carried over to `runs_` by its offset. An unknown head gives
    // an empty span.
    return {runs_.data() + (first - heads_.begin()), std::size_t(last - first)};
}

std::uint64_t SettledRunHeads::prefix(std::string_view head) {
    std::uint64_t prefix = 0;
    // Copies up to eight bytes and leaves the rest zero. The number follows the machine's byte
    // order, so it serves for grouping and searching, not for alphabetical order, and heads that
    // differ only after the eighth byte share it. The empty case is skipped because its data
    // pointer may be null.
    if (!head.empty()) std::memcpy(&prefix, head.data(), std::min<std::size_t>(head.size(), sizeof prefix));
    return prefix;
}

bool SettledRunHeads::isSettled(std::string_view outcome) {
    return std::find(DryRunReport::settledOutcomes.begin(), DryRunReport::settledOutcomes.end(), outcome) !=
           DryRunReport::settledOutcomes.end();
}

std::vector<const DryRunReport::Decision*>
DryRunReport::unhandledRereviews(const ProjectScope& scope, const std::vector<RunRecord>& runs) const {
    // The settled runs of each head a re-review waits on, found in one pass:
    // a long history and a long queue cost their sum, not their product. The
    // heads are looked up by their first eight bytes in a sorted table, then
    // compared whole.
    struct Head {
        std::uint64_t prefix;
        std::string_view head;
        std::vector<const RunRecord*> settled;
    };
    std::vector<Head> heads;
    for (const Decision& decision : decisions) {
        if (decision.rereview && decision.rereview->head)
            heads.push_back({SettledRunHeads::prefix(*decision.rereview->head), *decision.rereview->head, {}});
    }
    std::sort(heads.begin(), heads.end(), [](const Head& a, const Head& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.head < b.head;
    });
    // Equal heads have equal prefixes and so lie side by side after the sort; decisions that share
    // a head then share one list of runs.
    heads.erase(std::unique(heads.begin(), heads.end(),
                            [](const Head& a, const Head& b) { return a.head == b.head; }),
                heads.end());
    // The prefixes apart, in one small block, for the search.
    std::vector<std::uint64_t> prefixes;
    prefixes.reserve(heads.size());
    for (const Head& head : heads)
        prefixes.push_back(head.prefix);
    // Gives the position of the first equal prefix, or of the next larger one, or the size when
    // there is none, so callers must still check what they found.
    const auto firstWith = [&](std::uint64_t prefix) {
        return std::size_t(std::lower_bound(prefixes.begin(), prefixes.end(), prefix) - prefixes.begin());
    };
    if (!heads.empty()) {
        for (const RunRecord& run : runs) {
            if (!run.headSha) continue;
            const std::string_view sha = run.headSha->view();
            const std::uint64_t prefix = SettledRunHeads::prefix(sha);
            // Several heads can share a prefix, so the whole run of equal prefixes is walked and
            // each head compared in full.
            for (std::size_t at = firstWith(prefix); at < heads.size() && prefixes[at] == prefix; ++at) {
                if (heads[at].head == sha && SettledRunHeads::isSettled(run.outcome)) heads[at].settled.push_back(&run);
            }
        }
    }
    return unhandled(decisions, scope, [&](std::string_view head) -> const std::vector<const RunRecord*>& {
        std::size_t at = firstWith(SettledRunHeads::prefix(head));
        // Needs no end check: the filter asks only for heads of these same decisions, and each of
        // those was put into the table above.
        while (heads[at].head != head)
            ++at;
        return heads[at].settled;
    });
}

std::vector<const DryRunReport::Decision*>
DryRunReport::unhandledRereviews(const ProjectScope& scope, const SettledRunHeads& settled) const {
    return unhandled(decisions, scope, [&](std::string_view head) { return settled.of(head); });
}

std::int64_t DryRunReport::queueTabCount(const std::vector<const Decision*>& candidates) const {
    // With five decisions, two of them skipped and one of those two a candidate, the count is 3 +
    // 1 = 4. Candidates that are not skipped are already in the first number and must not be added
    // again.
    const auto shown = std::count_if(decisions.begin(), decisions.end(),
                                     [](const Decision& decision) { return decision.action != "skip"; });
    // Candidates of skipped decisions appear only in the re-review section.
    const auto skipped = std::count_if(candidates.begin(), candidates.end(),
                                       [](const Decision* decision) { return decision->action == "skip"; });
    return std::int64_t(shown + skipped);
}

std::vector<RereviewCandidate> DryRunReport::rereviews(const ManualStart::Gate& gate,
                                                       const std::vector<RunRecord>& runs) const {
    return candidates(unhandledRereviews(gate.scope, runs), gate);
}

std::vector<RereviewCandidate> DryRunReport::rereviews(const ManualStart::Gate& gate,
                                                       const SettledRunHeads& settled) const {
    return candidates(unhandledRereviews(gate.scope, settled), gate);
}

std::vector<RereviewCandidate> DryRunReport::rereviews(const ManualStart::Gate& gate,
                                                       const SettledRunHeads& settled,
                                                       std::vector<RereviewCandidate> earlier) const {
    // The earlier list is moved in, so unchanged candidates are handed over without copying their
    // decisions; the other two overloads build each candidate anew.
    return candidates(unhandledRereviews(gate.scope, settled), gate, std::move(earlier));
}

} // namespace tessaline
