/*
 * Keeps the list of reviews started here and works out from it, together with the bot's own state,
 * whether another may start. A review enters through start, collects output through append and
 * ends when finish sets its summary; the presence of that summary is the one mark of being
 * finished. Running reviews are turned into placeholder jobs and merged with the bot's jobs, and
 * Gate copies the merged list, so a gate does not follow later changes and has to be made anew.
 */
#include "core/manual_review.h"

#include "core/blanks.h"
#include "core/bot_settings.h"
#include "core/numbers.h"

#include <algorithm>

namespace tessaline {

std::optional<BotState::InProgressJob> ManualReview::job() const {
    if (finished()) return std::nullopt;
    BotState::InProgressJob job;
    job.iid = iid;
    job.project = project;
    job.startedAt = startedAt;
    job.title = title;
    job.author = author;
    job.trigger = std::string(BotState::InProgressJob::manualTrigger);
    return job;
}

void ManualReview::append(std::string line) {
    lines.push_back(std::move(line));
    // The size check keeps the iterator arithmetic in range: with fewer than keptLines entries,
    // `end() - keptLines` would lie before the beginning. With 7 lines and 6 kept, just the first
    // is erased.
    if (lines.size() > keptLines) lines.erase(lines.begin(), lines.end() - keptLines);
}

std::vector<ManualReview> ManualReviews::running() const {
    std::vector<ManualReview> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
                 [](const auto& r) { return !r.finished(); });
    return result;
}

std::vector<ManualReview> ManualReviews::finished() const {
    std::vector<ManualReview> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
                 [](const auto& r) { return r.finished(); });
    return result;
}

std::vector<BotState::InProgressJob> ManualReviews::placeholders() const {
    std::vector<BotState::InProgressJob> jobs;
    for (const auto& review : all) {
        if (auto job = review.job()) jobs.push_back(std::move(*job));
    }
    return jobs;
}

bool ManualReviews::start(ManualReview review, const ProjectScope& scope) {
    auto same = std::find_if(all.begin(), all.end(), [&](const ManualReview& r) {
        return scope.isSame(r.iid, r.project, review.iid, review.project);
    });
    if (same != all.end()) {
        if (!same->finished()) return false;
        // The replacement is appended rather than put in the old place, which keeps the list in
        // starting order. `same` is invalid from here on.
        all.erase(same);
    }
    all.push_back(std::move(review));
    return true;
}

void ManualReviews::append(std::string line, const UUID& run) {
    auto review = std::find_if(all.begin(), all.end(), [&](const ManualReview& r) { return r.run == run; });
    if (review != all.end()) review->append(std::move(line));
}

void ManualReviews::finish(const UUID& run, std::string summary) {
    auto review = std::find_if(all.begin(), all.end(), [&](const ManualReview& r) { return r.run == run; });
    // The first outcome stands, and a later call for the same run changes nothing. An empty
    // summary also finishes the review, since only its presence counts.
    if (review != all.end() && !review->summary) review->summary = std::move(summary);
}

void ManualReviews::dismiss(const UUID& run) {
    auto review = std::find_if(all.begin(), all.end(), [&](const ManualReview& r) { return r.run == run; });
    if (review != all.end() && review->finished()) all.erase(review);
}

std::vector<BotState::InProgressJob> ManualReviews::runningJobs(const std::optional<BotState>& state,
                                                                const ProjectScope& scope) const {
    return BotState::InProgressJob::merging(
        state ? state->inProgress : std::vector<BotState::InProgressJob>{}, placeholders(), scope);
}

std::vector<BotState::InProgressJob> ManualReviews::startedElsewhere(const std::optional<BotState>& state,
                                                                     const ProjectScope& scope) const {
    return BotState::InProgressJob::startedElsewhere(
        state ? state->inProgress : std::vector<BotState::InProgressJob>{}, placeholders(), scope);
}

bool ManualReviews::botBusy(const std::optional<BotState>& state, bool tickRunning) const {
    if (tickRunning) return true;
    if (state && !state->inProgress.empty()) return true;
    // Asked of the reviews themselves, so a review just started counts even while the bot's state
    // is absent or does not list it.
    return std::any_of(all.begin(), all.end(), [](const ManualReview& r) { return !r.finished(); });
}

namespace ManualStart {

Gate Gate::make(const std::optional<BotState>& state, const ManualReviews& reviews,
                std::optional<std::int64_t> concurrency, bool stopping, const ProjectScope& scope) {
    Gate gate;
    gate.jobs = reviews.runningJobs(state, scope);
    // The lower bound applies to the default as well; a concurrency of 0 or -2 gives a cap of 1.
    gate.cap = std::max<std::int64_t>(1, concurrency.value_or(BotSettings::defaults().concurrency));
    gate.stopping = stopping;
    gate.scope = scope;
    return gate;
}

bool Gate::isRunning(const MergeRequestRef& ref) const {
    return std::any_of(jobs.begin(), jobs.end(), [&](const BotState::InProgressJob& job) {
        return scope.isSame(job.iid, job.project, ref.iid, ref.project);
    });
}

std::optional<Blocker> Gate::blocker(const std::optional<MergeRequestRef>& ref) const {
    if (stopping) return Blocker::stopping();
    // Tested before the slots, so a merge request under review is reported as running even when
    // the cap is reached. Without a `ref` only stopping and a full house can block.
    if (ref && isRunning(*ref)) return Blocker::running();
    const auto running = static_cast<std::int64_t>(jobs.size());
    if (running >= cap) return Blocker::full(running, cap);
    return std::nullopt;
}

Gate::State Gate::state(const MergeRequestRef& ref) const {
    return {isRunning(ref), blocker(ref)};
}

std::int64_t Gate::room() const {
    // Nothing here limits the merged jobs to the cap: 3 jobs under a cap of 2 give 0, not -1.
    return std::max<std::int64_t>(0, cap - static_cast<std::int64_t>(jobs.size()));
}

std::vector<std::int64_t> debugIids(const std::optional<std::string>& text) {
    std::vector<std::int64_t> iids;
    if (!text) return iids;
    std::string_view rest = *text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trimmedBlanks(rest.substr(0, comma));
        if (!piece.empty()) {
            if (auto iid = parseInteger(piece)) iids.push_back(*iid);
        }
        // Has to come before remove_prefix: `npos + 1` wraps to 0, so nothing would be removed and
        // the last piece would be read forever.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return iids;
}

} // namespace ManualStart

} // namespace tessaline
