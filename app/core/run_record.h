// Runs of the bot: one object a line in runs.jsonl, the object printed by a
// successful `review`, and the run inside the merge-request detail.
#pragma once

#include "core/date.h"
#include "core/json_value.h"
#include "core/run_filter_kind.h"
#include "core/shared_text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct RunRecord {
    // One model pass (pass 1 looks for findings, pass 2 verifies them).
    struct Pass {
        std::optional<SharedText> model;         // trimmed, never blank
        std::optional<SharedText> resolvedModel; // trimmed, never blank
        double costUsd = 0;
        std::optional<std::int64_t> durationMs;
        // "error_max_budget_usd": the pass was stopped by its USD budget cap.
        std::optional<SharedText> subtype;

        // Every member optional; absent only when the value is not an object.
        // With a pool, its texts are held once per pool.
        static std::optional<Pass> from(const JSONValue& json, SharedText::Pool* pool = nullptr);
        bool operator==(const Pass&) const = default;
    };

    // How a run's error line is shown: warning in bad-news colour, information
    // in the held-verdict colour, or a neutral note.
    enum class ErrorTone { failure, attention, note };

    // "<key>:<head or ?>:<start in seconds since 1970, always with a fraction>".
    std::string id;
    // The texts are shared (`SharedText`): a list read from runs.jsonl holds
    // each project, author, title, code, ticket and model name once.
    std::optional<SharedText> project; // absent: the default project
    std::int64_t iid = 0;
    std::optional<SharedText> headSha;
    std::optional<SharedText> author;
    std::optional<SharedText> title;
    std::optional<SharedText> kind;           // "review", "rereview", "rebased" …
    SharedText outcome;                       // "posted", "shadow", "failed" … (unknown codes kept)
    std::optional<SharedText> recommendation; // "APPROVE" or "HOLD"
    double costUsd = 0;
    std::optional<Date> startedAt;
    std::optional<Date> finishedAt;
    std::optional<SharedText> archivePath;
    std::optional<SharedText> error;
    std::optional<SharedText> ticket;
    std::optional<Pass> pass1;
    std::optional<Pass> pass2;

    // Absent unless the value is an object with an integral number "iid"
    // (below 2^53 in magnitude) and a text "outcome".
    static std::optional<RunRecord> from(const JSONValue& json);

    // The identifier of a run with these fields (see `id`).
    static std::string identifier(const std::optional<std::string>& project, std::int64_t iid,
                                  const std::optional<std::string>& headSha,
                                  const std::optional<Date>& startedAt);

    // The finish, else the start.
    std::optional<Date> listedAt() const;
    // Finish minus start in seconds when both are known (negative when the
    // finish comes first); else the sum of the passes' durations; else absent.
    std::optional<double> duration() const;
    // "failed", "publish_failed" or "needs_attention" (exact).
    bool isProblem() const;
    ErrorTone errorTone() const;
    // Failed before any verdict.
    bool failedWithoutVerdict() const;
    // At most one of hold and approve (by the upper-cased recommendation),
    // plus problem for a problem run.
    std::set<RunFilterKind> kinds() const;
    // The Czech explanation of the error, when there is one.
    std::optional<std::string> shownError() const;

    bool operator==(const RunRecord&) const = default;
};

// Cost statistics of a group of passes.
struct PassCosts {
    std::int64_t count = 0;
    double maxUsd = 0;
    double medianUsd = 0; // the mean of the two middle costs for an even count
    std::int64_t stoppedByCap = 0;

    // An empty list gives all zeros.
    static PassCosts fromPasses(const std::vector<RunRecord::Pass>& passes);
    bool operator==(const PassCosts&) const = default;
};

namespace RunsLog {

// The runs of runs.jsonl in line order; empty, unreadable and incomplete lines
// are skipped. Duplicates are kept.
std::vector<RunRecord> parse(std::string_view text);

using KeyFunction = std::function<std::string(std::string_view model)>;

// Costs of pass 1 (pass == 1) or pass 2 (any other number), grouped by the key
// of the pass's model (`model`, else `resolvedModel`). Passes that cost nothing
// or name no model are left out. Without a key function the model's family
// word is the key (else the trimmed name).
std::map<std::string, PassCosts> passCostsByKey(const std::vector<RunRecord>& runs, int pass,
                                                const KeyFunction& keyOf = {});

} // namespace RunsLog

} // namespace tessaline
