/*
 * Checks what is read from the bot's state file and its limit notice, and the questions that are
 * then asked of them. Broken text gives no result at all, while a readable object with unusable
 * members gives a state without those members. The later tests build states and jobs by hand and
 * pass in the current time, the calendar and the project scope, so no result depends on the clock
 * or time zone of the machine.
 */
#include "core/bot_state.h"

#include "core/json_value.h"
#include "core/project_scope.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using namespace tessaline;
using namespace std::chrono;

namespace {

std::string fixture(const std::string& name) {
    return fixtureText("bot_state/" + std::string(name));
}

Date at(std::string_view iso) {
    // Dereferenced without a check, so pass only dates that ISODate::parse can read.
    return *ISODate::parse(iso);
}

// A job without a project belongs to the default project, which only a ProjectScope can name.
BotState::InProgressJob job(std::int64_t iid, std::optional<std::string> project = std::nullopt,
                            std::optional<std::string> trigger = std::nullopt) {
    BotState::InProgressJob j;
    j.iid = iid;
    j.project = std::move(project);
    j.trigger = std::move(trigger);
    return j;
}

// Reduces jobs to project and number, so the order and identity of a list can be compared without
// the remaining members.
std::vector<std::pair<std::optional<std::string>, std::int64_t>>
refs(const std::vector<BotState::InProgressJob>& jobs) {
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> out;
    for (const auto& j : jobs)
        out.emplace_back(j.project, j.iid);
    return out;
}

// Decides where one day ends and the next begins when daily totals are summed.
const Calendar prague("Europe/Prague");

} // namespace

TEST(BotState, ReadsTheBotsStateFile) {
    auto state = BotState::parse(fixture("state.json"));
    ASSERT_TRUE(state);

    ASSERT_EQ(state->inProgress.size(), 3u);
    const auto& first = state->inProgress[0];
    // The id joins project and number with an exclamation mark. A job of the default project has
    // the bare number as its id, as the second job shows.
    EXPECT_EQ(first.id(), "acme/web!12");
    EXPECT_EQ(first.pid, 48213);
    EXPECT_EQ(first.startedAt, at("2025-03-07T09:58:12.345Z"));
    EXPECT_EQ(first.title, "Fix login redirect");
    EXPECT_EQ(first.author, "jana");
    EXPECT_FALSE(first.isManual());
    EXPECT_EQ(first.stage, "pass2");
    EXPECT_EQ(first.model, "claude-opus-4-1");
    EXPECT_EQ(first.stageAt, at("2025-03-07T10:04:40.002Z"));

    // The default project's job; a pid of 0 is no process; an empty title stays.
    const auto& second = state->inProgress[1];
    EXPECT_EQ(second.id(), "7");
    EXPECT_EQ(second.project, std::nullopt);
    EXPECT_EQ(second.pid, std::nullopt);
    EXPECT_EQ(second.title, "");
    EXPECT_TRUE(second.isManual());

    // Everything from the key; a pid beyond 32 bits and an unreadable date are absent.
    const auto& third = state->inProgress[2];
    EXPECT_EQ(third.iid, 31);
    EXPECT_EQ(third.project, "github.com/acme/api");
    EXPECT_EQ(third.pid, std::nullopt);
    EXPECT_EQ(third.startedAt, std::nullopt);

    EXPECT_EQ(state->pausedUntil, at("2025-03-07T12:00:00Z"));
    EXPECT_TRUE(state->isStopped());
    ASSERT_TRUE(state->updateRequired);
    EXPECT_EQ(state->updateRequired->minimumVersion, "v1.10.0");
    EXPECT_EQ(state->updateRequired->message, "Aktualizujte aplikaci.");

    // The same key twice keeps the first date; an unreadable date is skipped.
    EXPECT_EQ(state->humanReviewDone,
              (std::map<std::string, Date>{{"acme/web!9", at("2025-03-05T16:20:00Z")}}));

    EXPECT_EQ(state->daily.at("2025-03-06"), (BotState::DailyTotal{2, 0.5}));
    // at() throws on a missing key, so these two lines also require the day to be present, with
    // zeros as its totals.
    EXPECT_EQ(state->daily.at("2025-03-05"), (BotState::DailyTotal{0, 0}));
    EXPECT_EQ(state->daily.at("2025-03-04"), (BotState::DailyTotal{0, 0}));
}

TEST(BotState, JobsFromKeysAndMembers) {
    struct Case {
        const char* json;
        std::vector<std::pair<std::optional<std::string>, std::int64_t>> jobs;
    };
    // The key is split at its last exclamation mark, so "a!b!7" gives project a!b and number 7. A
    // usable member overrides its part of the key: 7.0 replaces 12, but the string "7" does not.
    // An empty project is accepted from the member and not from the key, and an entry whose number
    // cannot be found in either place is skipped.
    const Case cases[] = {
        {R"({"g/r!12": {}})", {{"g/r", 12}}},
        {R"({"12": {}})", {{std::nullopt, 12}}},
        {R"({"xyz": {"iid": 5, "project": "a/b"}})", {{"a/b", 5}}},
        {R"({"xyz": {"iid": "5"}})", {}},
        {R"({"g/r!12": {"iid": "7"}})", {{"g/r", 12}}},
        {R"({"g/r!12": {"iid": 7.0}})", {{"g/r", 7}}},
        {R"({"g/r!12": {"project": 3}})", {{"g/r", 12}}},
        {R"({"g/r!12": {"project": ""}})", {{"", 12}}},
        {R"({"a!b!7": 42})", {{"a!b", 7}}},
        {R"({"g/r!": {}, "!4": {}, "": {}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto state = BotState::parse(std::string(R"({"inProgress": )") + c.json + "}");
        ASSERT_TRUE(state);
        EXPECT_EQ(refs(state->inProgress), c.jobs);
    }
    EXPECT_EQ(BotState::parse(R"({"inProgress": {"g/r!": {}, "": {}}})")->inProgress.size(), 0u);
    // An empty project is not the same as none, so the exclamation mark stays in the id.
    EXPECT_EQ(job(12, "").id(), "!12");
}

TEST(BotState, PidRange) {
    struct Case {
        const char* pid;
        std::optional<std::int32_t> read;
    };
    // Only whole numbers from 1 to 2147483647 count. 4294967296 would become 0 if it were cut to
    // 32 bits, so the range has to be checked before narrowing.
    const Case cases[] = {{"1234", 1234},
                          {"2147483647", 2147483647},
                          {"2147483648", std::nullopt},
                          {"4294967296", std::nullopt},
                          {"0", std::nullopt},
                          {"-1", std::nullopt},
                          {"12.5", std::nullopt},
                          {"\"99\"", std::nullopt}};
    for (const auto& c : cases) {
        auto state = BotState::parse(std::string(R"({"inProgress": {"5": {"pid": )") + c.pid + "}}}");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->inProgress.at(0).pid, c.read) << c.pid;
    }
}

TEST(BotState, UnreadableTextsAndWrongKinds) {
    // A text whose root is no object is unreadable, just like broken JSON, so the caller can tell
    // this from a state with nothing in it.
    EXPECT_EQ(BotState::parse("[]"), std::nullopt);
    EXPECT_EQ(BotState::parse("not json"), std::nullopt);
    EXPECT_EQ(BotState::parse(R"({"inProgress": {"5": {})"), std::nullopt); // torn write
    EXPECT_EQ(BotState::parse(""), std::nullopt);

    auto state = BotState::parse(
        R"({"inProgress": [{"iid": 5}], "pausedUntil": 5, "stoppedAt": "soon", "daily": [], "humanReviewDone": "x",
            "updateRequired": {"minimumVersion": "latest"}})");
    ASSERT_TRUE(state);
    // Each member here has a kind or value that cannot be used. They are dropped one by one, and
    // the state as a whole remains valid.
    EXPECT_EQ(*state, BotState{});
    // The overload for a parsed value has no failure result, so a root of the wrong kind gives an
    // empty state.
    EXPECT_EQ(BotState::parse(JSONValue::string("x")), BotState{});
}

TEST(BotState, PauseAndUpdateRequirementInForce) {
    BotState state;
    const Date now = at("2025-03-07T10:00:00Z");
    EXPECT_EQ(state.activePause(now), std::nullopt);
    state.pausedUntil = now;
    // The end is exclusive: a pause until exactly now is over, and one microsecond later it still
    // holds.
    EXPECT_EQ(state.activePause(now), std::nullopt);
    state.pausedUntil = now + microseconds{1};
    EXPECT_EQ(state.activePause(now), now + microseconds{1});

    EXPECT_EQ(state.activeUpdateRequirement("1.0.0"), std::nullopt);
    state.updateRequired = UpdateRequirement{"1.10.0", std::nullopt};
    // 1.9.2 is below 1.10.0 because the parts compare as numbers and not as text. The whole
    // requirement is returned, so the message stays available to the caller.
    EXPECT_EQ(state.activeUpdateRequirement("1.9.2"), state.updateRequired);
    EXPECT_EQ(state.activeUpdateRequirement("1.10.0"), std::nullopt);
    EXPECT_EQ(state.activeUpdateRequirement("v1.10.0"), std::nullopt);
    state.updateRequired = UpdateRequirement{"  V1.10.0", std::nullopt};
    // Surrounding spaces and a leading v in either case are ignored on both sides.
    EXPECT_EQ(state.activeUpdateRequirement(" 1.10.0\n"), std::nullopt);
    EXPECT_EQ(state.activeUpdateRequirement("v1.9.99"), state.updateRequired);
}

TEST(BotState, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Runs of digits compare by value, so 1.02 equals 1.2. When one version continues where the
    // other ends, the longer one is greater. That puts 1.0.0-beta above 1.0.0, the reverse of
    // semantic versioning.
    const Case cases[] = {
        {"1.9.2", "1.10.0", -1},
        {"2.0", "2.0", 0},
        {"v2.0", "2.0", 0},
        {"V2.0 ", " v2.0", 0},
        {"2.0", "2.0.1", -1},
        {"1.02", "1.2", 0},
        {"10", "9", 1},
        {"1.0.0-beta", "1.0.0", 1},
        {"1.0.0-beta.2", "1.0.0-beta.10", -1},
        // Digit runs of any length compare without overflow.
        {"1.99999999999999999999999", "1.100000000000000000000000", -1},
        {"", "0", -1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which also makes the table cover both
        // directions of each pair.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(BotState, TodayAndWeek) {
    auto state = BotState::parse(fixture("state.json"));
    ASSERT_TRUE(state);
    const Date now = at("2025-03-07T10:15:00Z");
    EXPECT_EQ(state->today(now, prague), (BotState::DailyTotal{1, 0.75}));
    // 1 March to 7 March; 28 February is eight days back.
    EXPECT_EQ(state->week(now, prague), (BotState::DailyTotal{6, 2.5}));
    EXPECT_EQ(state->today(at("2025-03-08T10:00:00Z"), prague), (BotState::DailyTotal{}));
    EXPECT_EQ(BotState{}.week(now, prague), (BotState::DailyTotal{}));

    // Days are local days of the calendar, counted across the change to summer time.
    BotState dst;
    // Each count has its own decimal place, so the sum shows which days were included.
    dst.daily = {{"2025-03-25", {1, 1}}, {"2025-03-26", {10, 0}}, {"2025-04-01", {100, 0}}};
    const Date justAfterMidnight = at("2025-03-31T22:30:00Z"); // 1 April, 0:30 in Prague
    // In Prague it is already 1 April, so the seven days run from 26 March and give 10 + 100. In
    // UTC it is still 31 March, so they run from 25 March and give 1 + 10.
    EXPECT_EQ(dst.week(justAfterMidnight, prague), (BotState::DailyTotal{110, 0}));
    EXPECT_EQ(dst.week(justAfterMidnight, Calendar("UTC")), (BotState::DailyTotal{11, 1}));
}

TEST(BotState, MergingJobsWithTheApplicationsReviews) {
    // g/r is the default project, so a job without a project and one for g/r with the same number
    // are the same merge request.
    const ProjectScope scope{{"g/r", "x/y"}, "g/r", {}};
    const auto botJob = job(12, "g/r", "tick");
    const auto merged = BotState::InProgressJob::merging({botJob}, {job(12, std::nullopt, "manual")}, scope);
    ASSERT_EQ(merged.size(), 1u);
    // The bot's own job wins over the application's placeholder, so its trigger stays "tick".
    EXPECT_EQ(merged[0], botJob);

    // Two placeholders of one merge request appear once; other ones are appended in order.
    const auto all = BotState::InProgressJob::merging(
        {job(1, "x/y")}, {job(5), job(5, "g/r"), job(1, "g/r"), job(1, "x/y")}, scope);
    // The second job 5 repeats the first under the default project's name. Number 1 in g/r is kept
    // because x/y!1 is another merge request.
    EXPECT_EQ(refs(all), (decltype(refs(all)){{"x/y", 1}, {std::nullopt, 5}, {"g/r", 1}}));

    const auto elsewhere =
        BotState::InProgressJob::startedElsewhere({job(1, "g/r", "tick"), job(2, std::nullopt, "manual"),
                                                   job(3, "x/y", "manual"), job(4, "g/r", "Manual")},
                                                  {job(2, "g/r", "manual")}, scope);
    // Only manual jobs that are not among the application's own remain. Job 1 was started by a
    // tick, job 2 is the application's own, and "Manual" in job 4 does not match because case
    // matters.
    EXPECT_EQ(refs(elsewhere), (decltype(refs(elsewhere)){{"x/y", 3}}));
}

TEST(BotState, ScopeHoldsJobs) {
    const ProjectScope scope{{"g/r"}, "g/r", {}};
    const std::vector<BotState::InProgressJob> jobs{job(12), job(3, "x/y")};
    EXPECT_TRUE(scope.holds(jobs, 12, std::string("g/r")));
    // The project asked about is resolved like that of a job: none means g/r, so this finds job
    // 12, while number 3 is held only under x/y.
    EXPECT_TRUE(scope.holds(jobs, 12, std::nullopt));
    EXPECT_FALSE(scope.holds(jobs, 12, std::string("x/y")));
    EXPECT_TRUE(scope.holds(jobs, 3, std::string("x/y")));
    EXPECT_FALSE(scope.holds(jobs, 3, std::nullopt));
    EXPECT_FALSE(scope.holds(std::vector<BotState::InProgressJob>{}, 12, std::nullopt));
}

TEST(LimitNotice, ReadingAndCurrency) {
    auto fiveHour = LimitNotice::parse(fixture("limit-notice.json"));
    ASSERT_TRUE(fiveHour);
    EXPECT_EQ(fiveHour->reason, "five-hour-limit");
    const Date written = at("2025-03-07T06:00:00Z");
    EXPECT_EQ(fiveHour->at, written);
    // The notice lapses exactly five hours after its date, so the last minute before that still
    // counts.
    EXPECT_FALSE(fiveHour->isCurrent(written + hours{5}));
    EXPECT_TRUE(fiveHour->isCurrent(written + hours{4} + minutes{59}));
    EXPECT_TRUE(fiveHour->isCurrent(written - hours{1})); // dated in the future

    auto weekly = LimitNotice::parse(fixture("weekly-budget-notice.json"));
    ASSERT_TRUE(weekly);
    EXPECT_TRUE(weekly->isCurrent(*weekly->at + days{6}));
    EXPECT_FALSE(weekly->isCurrent(*weekly->at + days{7}));
    EXPECT_TRUE((LimitNotice{"seven-day-limit", written}).isCurrent(written + days{6}));
    // The reason is matched with its case. This spelling does not get the seven days of
    // "seven-day-limit" and has lapsed after five hours.
    EXPECT_FALSE((LimitNotice{"Seven-day-limit", written}).isCurrent(written + hours{5}));

    auto undated = LimitNotice::parse(R"({"reason":" custom ","at":"later"})");
    ASSERT_TRUE(undated);
    // The reason is kept with its spaces, and an unreadable date does not make the notice invalid.
    EXPECT_EQ(*undated, (LimitNotice{" custom ", std::nullopt}));
    // Without a date there is nothing to measure from, so the notice still holds after ten years.
    EXPECT_TRUE(undated->isCurrent(written + days{3650}));

    // A reason that is no string, a root that is no object and a text cut off before its end all
    // give no notice.
    EXPECT_EQ(LimitNotice::parse(R"({"reason": 5})"), std::nullopt);
    EXPECT_EQ(LimitNotice::parse(R"(["five-hour-limit"])"), std::nullopt);
    EXPECT_EQ(LimitNotice::parse(R"({"reason":"five-hour-limit")"), std::nullopt);
}
