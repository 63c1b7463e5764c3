/*
 * Turns the bot's JSON state and notice texts into typed values and answers questions about them
 * at a given time. The text parsers give nothing for input that is not a JSON object; past that
 * point a state is read leniently, a bad member being dropped or defaulted without losing the
 * rest. The queries take the current time from the caller and change nothing, so one parsed state
 * can be asked repeatedly. The update check rests on the version comparison, which works on the
 * text and never converts to integers.
 */
#include "core/bot_state.h"

#include "core/json_members.h"
#include "core/project_identity.h"
#include "core/project_scope.h"
#include "core/text.h"

#include <algorithm>
#include <cstddef>

namespace tessaline {

namespace {

// One member of "inProgress"; absent when neither the key nor the value names
// a merge request.
std::optional<BotState::InProgressJob> readJob(const std::string& key, const JSONValue& value) {
    // The key is only a fallback, used separately for iid and project, and the value's own members
    // win. With a key that parses to project "group/app" and iid 12, a value holding just "iid": 7
    // gives iid 7 in "group/app".
    const std::optional<MergeRequestRef> ref = MergeRequestKey::parse(key);
    BotState::InProgressJob job;
    if (auto iid = intMember(value, "iid")) {
        job.iid = *iid;
    } else if (ref) {
        job.iid = ref->iid;
    } else {
        return std::nullopt;
    }
    if (auto project = stringMember(value, "project")) {
        job.project = std::move(project);
    } else if (ref) {
        job.project = ref->project;
    }
    // A pid of 0 or below would address a process group when signalled: it
    // counts as no process.
    if (auto pid = intMember(value, "pid"); pid && *pid > 0 && *pid <= INT32_MAX) {
        // The upper bound keeps this cast lossless: 2147483648 would turn into a negative number.
        // A pid out of range is left absent while the job itself is kept.
        job.pid = static_cast<std::int32_t>(*pid);
    }
    // Nothing from here on rejects the job; the iid is the one value it must have.
    job.startedAt = dateMember(value, "startedAt");
    job.title = stringMember(value, "title");
    job.author = stringMember(value, "author");
    job.trigger = stringMember(value, "trigger");
    job.stage = stringMember(value, "stage");
    job.model = stringMember(value, "model");
    job.stageAt = dateMember(value, "stageAt");
    return job;
}

// Identity is left to the scope, which gets both projects as they are, absent ones included;
// comparing id() strings instead would bypass its rule.
bool standsFor(const std::vector<BotState::InProgressJob>& jobs, const BotState::InProgressJob& job,
               const ProjectScope& scope) {
    return std::any_of(jobs.begin(), jobs.end(), [&](const BotState::InProgressJob& other) {
        return scope.isSame(other.iid, other.project, job.iid, job.project);
    });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The version without white space around it and without a leading "v"/"V".
std::string versionCore(std::string_view version) {
    // Trimming comes first so that the "v" of " v1.2" is at the front. One letter at most is
    // removed, and the empty check guards front(), which is undefined on an empty string.
    std::string core = trimmed(version);
    if (!core.empty() && (core.front() == 'v' || core.front() == 'V')) core.erase(0, 1);
    return core;
}

} // namespace

std::string BotState::InProgressJob::id() const {
    return MergeRequestKey::string(project, iid);
}

std::vector<BotState::InProgressJob>
BotState::InProgressJob::merging(const std::vector<InProgressJob>& jobs,
                                 const std::vector<InProgressJob>& ownReviews, const ProjectScope& scope) {
    // Starting from a copy keeps the bot's entries first and in their order, and lets them win
    // over a placeholder for the same merge request.
    std::vector<InProgressJob> merged = jobs;
    for (const auto& placeholder : ownReviews) {
        // The test runs against the growing list, not against jobs, so two placeholders for one
        // merge request add a single entry.
        if (!standsFor(merged, placeholder, scope)) merged.push_back(placeholder);
    }
    return merged;
}

std::vector<BotState::InProgressJob>
BotState::InProgressJob::startedElsewhere(const std::vector<InProgressJob>& jobs,
                                          const std::vector<InProgressJob>& ownReviews,
                                          const ProjectScope& scope) {
    std::vector<InProgressJob> result;
    for (const auto& job : jobs) {
        // A job without a trigger does not count as manual and is left out.
        if (job.isManual() && !standsFor(ownReviews, job, scope)) result.push_back(job);
    }
    return result;
}

std::optional<BotState> BotState::parse(std::string_view text) {
    try {
        JSONValue json = JSONValue::parse(text);
        if (!json.isObject()) return std::nullopt;
        // The argument type picks the lenient overload. It returns a plain empty state for a
        // non-object, so the check above is what lets callers tell unusable text from an empty
        // state.
        return parse(json);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

BotState BotState::parse(const JSONValue& json) {
    BotState state;
    if (!json.isObject()) return state;

    if (const JSONValue* jobs = json.find("inProgress"); jobs && jobs->isObject()) {
        for (const auto& member : *jobs->members()) {
            // An entry that yields no iid is skipped alone. Jobs keep the order of the members,
            // and entries for the same merge request are not folded together here.
            if (auto job = readJob(std::string(member.key), member.value))
                state.inProgress.push_back(std::move(*job));
        }
    }
    state.pausedUntil = dateMember(json, "pausedUntil");
    state.stoppedAt = dateMember(json, "stoppedAt");
    state.updateRequired = UpdateRequirement::from(json.find("updateRequired"));

    if (const JSONValue* done = json.find("humanReviewDone"); done && done->isObject()) {
        for (const auto& member : *done->members()) {
            auto text = member.value.stringPtr();
            // A value that is no string, or below no readable date, drops this entry only.
            if (!text) continue;
            if (auto date = ISODate::parse(*text))
                state.humanReviewDone.emplace(std::string(member.key), *date);
        }
    }

    // A day named twice keeps its first entry, as every member lookup does.
    if (const JSONValue* daily = json.find("daily"); daily && daily->isObject()) {
        for (const auto& member : *daily->members()) {
            DailyTotal total;
            // Unlike the entries above, a day with unreadable numbers is still stored, with zeros
            // in their place.
            total.reviews = intMember(member.value, "reviews").value_or(0);
            total.costUsd = [&] {
                const JSONValue* cost = member.value.find("costUsd");
                return cost ? cost->doubleValue().value_or(0) : 0.0;
            }();
            state.daily.emplace(member.key, total);
        }
    }
    return state;
}

std::optional<Date> BotState::activePause(Date now) const {
    if (pausedUntil && *pausedUntil > now) return pausedUntil;
    return std::nullopt;
}

std::optional<UpdateRequirement> BotState::activeUpdateRequirement(std::string_view version) const {
    // Equal versions do not trigger the requirement. With a minimum of "1.10.0", version "1.9.3"
    // compares lower because 9 is less than 10, so the requirement is returned; "v1.10.0" compares
    // equal and gives none.
    if (updateRequired && compareVersions(version, updateRequired->minimumVersion) < 0) return updateRequired;
    return std::nullopt;
}

BotState::DailyTotal BotState::today(Date now, const Calendar& calendar) const {
    auto found = daily.find(localDayKey(now, calendar));
    return found == daily.end() ? DailyTotal{} : found->second;
}

BotState::DailyTotal BotState::week(Date now, const Calendar& calendar) const {
    DailyTotal total;
    // Offsets 0 to -6 make seven day keys: on the 10th, those of the 4th to the 10th. A day
    // without an entry adds nothing.
    for (int offset = 0; offset >= -6; --offset) {
        auto found = daily.find(localDayKey(calendar.addingDays(now, offset), calendar));
        if (found == daily.end()) continue;
        total.reviews += found->second.reviews;
        total.costUsd += found->second.costUsd;
    }
    return total;
}

int compareVersions(std::string_view a, std::string_view b) {
    // These strings own the text that a and b view from here on, so they must live until the
    // function returns.
    const std::string coreA = versionCore(a), coreB = versionCore(b);
    a = coreA;
    b = coreB;
    // Two positions are needed because equal numbers can differ in length, as "01" and "1" do.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Numbers are compared only where both sides have a digit; a digit against another
        // character falls through to the byte comparison.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros aside, a longer run is the larger number.
            std::size_t startA = i, startB = j;
            // Stopping before the last digit keeps a run of zeros from becoming empty: "000"
            // shrinks to "0" and equals "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            std::string_view runA = a.substr(startA, endA - startA), runB = b.substr(startB, endB - startB);
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            // Runs of equal length order as text just as they do as numbers, so no conversion is
            // needed that a long run could overflow.
            if (int order = runA.compare(runB); order != 0) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        // UTF-8 bytes order as code points do.
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        // The unsigned casts matter where char is signed: bytes from 0x80 up would be negative
        // there and sort before ASCII.
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One side ran out with everything before it equal. A missing part is not read as zero, so
    // "1.2" is lower than "1.2.0".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<LimitNotice> LimitNotice::parse(std::string_view text) {
    try {
        JSONValue json = JSONValue::parse(text);
        if (!json.isObject()) return std::nullopt;
        auto reason = stringMember(json, "reason");
        if (!reason) return std::nullopt;
        // A notice without a readable "at" is still accepted, and isCurrent then holds for it at
        // any time.
        return LimitNotice{std::move(*reason), dateMember(json, "at")};
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

bool LimitNotice::isCurrent(Date now) const {
    if (!at) return true;
    // The windows are in seconds: 7 * 86400 = 604800 and 5 * 3600 = 18000. The comparison below is
    // strict, so a notice exactly that old is no longer current.
    const double window = reason == "seven-day-limit" || reason == "weekly-budget" ? 604800 : 18000;
    return secondsBetween(*at, now) < window;
}

} // namespace tessaline
