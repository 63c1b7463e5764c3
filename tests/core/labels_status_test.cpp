/*
 * Pins the Czech texts for the bot's status, its running jobs, a pending stop and a postponed
 * update. Labels that depend on time mostly receive a fixed moment and the Prague calendar, so
 * their results do not follow the machine's clock or zone. Moments are written in UTC and expected
 * in Prague time, one hour later on the dates used here. Jobs start out almost empty, and the
 * tests fill in start, stage and model step by step to see which part of the line each one adds.
 */
#include "core/labels_status.h"

#include <gtest/gtest.h>

#include "core/model_catalog.h"

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

// Counts the fields straight from the system clock's epoch, so no time zone or summer time enters
// the value.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

const Calendar prague("Europe/Prague");

// Start, stage and model stay unset, which the tests below rely on as their first case.
BotState::InProgressJob job(std::int64_t iid, std::optional<std::string> trigger = std::nullopt) {
    BotState::InProgressJob job;
    job.iid = iid;
    job.trigger = std::move(trigger);
    return job;
}

} // namespace

TEST(LabelsStatus, EveryCase) {
    // Friday 7 March 2025, 10:00 UTC is 11:00 in Prague.
    const Date now = utc(2025, 3, 7, 10, 0);
    struct Case {
        BotStatus status;
        std::string text;
    };
    // A count of zero selects other wording than a positive one: stopped(0) has stopped, while
    // stopped(2) still waits for two reviews. Text from outside goes in unchanged, which is why
    // the version keeps its spaces, and an unknown limit code appears raw. A pause ending the same
    // day shows only the clock, so 13:30 UTC reads 14:30.
    const Case cases[] = {
        {BotStatus::off({}), "Vypnuto"},
        {BotStatus::stopped(0), "Zastaveno"},
        {BotStatus::stopped(2), "Vypíná se, dobíhá 2 review"},
        {BotStatus::stopped(1), "Vypíná se, dobíhá 1 review"},
        {BotStatus::updateRequired({" v2.0 ", "zpráva"}), "Je potřeba aktualizovat (od verze  v2.0 )"},
        {BotStatus::error("pass1 spadl"), "Chyba: pass1 spadl"},
        {BotStatus::working(0), "Probíhá tick"},
        {BotStatus::working(3), "Recenzuje 3 MR"},
        {BotStatus::paused(utc(2025, 3, 7, 13, 30)), "Pozastaveno do 14:30"},
        // Another day: the abbreviated weekday of the locale.
        {BotStatus::paused(utc(2025, 3, 8, 8, 5)), "Pozastaveno do so 9:05"},
        {BotStatus::waitingForLimit("five-hour-limit"), "Čeká na limit (5h okno)"},
        {BotStatus::waitingForLimit("weekly-budget"), "Čeká na limit (týdenní strop bota)"},
        {BotStatus::waitingForLimit("monthly-limit"), "Čeká na limit (monthly-limit)"},
        {BotStatus::idle(), "Nečinný"},
    };
    // The expected text is streamed too, so that a failure tells which case it was.
    for (const Case& c : cases)
        EXPECT_EQ(Labels::status(c.status, now, prague), c.text) << c.text;
}

TEST(LabelsStatus, PausedUsesTheUsersClockByDefault) {
    // The tests run with TZ=UTC: the default calendar shows UTC times.
    const Date until = addingSeconds(tessaline::now(), 600);
    // The real clock is used here, so no fixed text can be expected. Leaving out the last two
    // arguments must equal passing the current time and calendar.
    EXPECT_EQ(Labels::status(BotStatus::paused(until)),
              Labels::status(BotStatus::paused(until), tessaline::now(), Calendar::current()));
}

TEST(LabelsStatus, OffLine) {
    // One job is named by its number, and two or more are only counted, whatever their triggers.
    // The trigger is compared exactly: "manual" selects the manual wording, while "Manual", "tick"
    // and a missing one share the other.
    EXPECT_EQ(Labels::off({}), "Vypnuto");
    EXPECT_EQ(Labels::off({job(7, "manual")}), "Vypnuto · běží ruční review !7");
    EXPECT_EQ(Labels::off({job(7, "tick")}), "Vypnuto · dobíhá review !7");
    EXPECT_EQ(Labels::off({job(7)}), "Vypnuto · dobíhá review !7");
    EXPECT_EQ(Labels::off({job(7, "Manual")}), "Vypnuto · dobíhá review !7");
    EXPECT_EQ(Labels::off({job(1, "manual"), job(2), job(3)}), "Vypnuto · běží 3 review");
    EXPECT_EQ(Labels::off({job(1), job(2)}), "Vypnuto · běží 2 review");
    // The jobs travel inside the status, so this path must give the same kind of line as calling
    // off directly.
    EXPECT_EQ(Labels::status(BotStatus::off({job(12, "manual")})), "Vypnuto · běží ruční review !12");
}

TEST(LabelsStatus, JobSince) {
    const Date now = utc(2025, 3, 7, 10, 0);
    BotState::InProgressJob running = job(5);
    // Without a start time there is nothing to show, hence nullopt and not an empty text.
    EXPECT_EQ(Labels::jobSince(running, now, prague), std::nullopt);

    // The age is added only from a full minute on, so 59 s leaves just the clock time.
    running.startedAt = utc(2025, 3, 7, 9, 59, 1); // 59 s ago
    EXPECT_EQ(Labels::jobSince(running, now, prague), "od 10:59");
    running.startedAt = utc(2025, 3, 7, 9, 59); // exactly a minute
    EXPECT_EQ(Labels::jobSince(running, now, prague), "od 10:59 · 1 min");
    // From 8:48 to 10:00 UTC is 72 minutes, written as 1 h 12 min.
    running.startedAt = utc(2025, 3, 7, 8, 48);
    EXPECT_EQ(Labels::jobSince(running, now, prague), "od 9:48 · 1 h 12 min");
    // The weekday appears because the local date differs, while the age still counts the real
    // distance of 11 and a half hours.
    running.startedAt = utc(2025, 3, 6, 22, 30); // the day before in Prague
    EXPECT_EQ(Labels::jobSince(running, now, prague), "od čt 23:30 · 11 h 30 min");
    // A start in the future keeps its clock time but gets no age, so a negative duration is never
    // shown here.
    running.startedAt = utc(2025, 3, 7, 10, 5); // a clock ahead
    EXPECT_EQ(Labels::jobSince(running, now, prague), "od 11:05");
}

TEST(LabelsStatus, PendingStopAndPostponedUpdate) {
    // The first argument chooses between switching off the bot and quitting the application. With
    // no reviews listed, the text waits for the bot's tick instead.
    EXPECT_EQ(Labels::pendingStop(false, {}), "Bot se vypne, až doběhne tick bota");
    EXPECT_EQ(Labels::pendingStop(true, {}), "Aplikace se ukončí, až doběhne tick bota");
    EXPECT_EQ(Labels::pendingStop(false, {"!3"}), "Bot se vypne, až doběhne review !3");
    EXPECT_EQ(Labels::pendingStop(true, {"!3", "api!5", "#7"}),
              "Aplikace se ukončí, až doběhne review !3, api!5 a #7");

    // These labels are quoted word for word in the runsOnItsOwn texts below, so both have to
    // change together.
    EXPECT_EQ(Labels::stopNowButton(true), "Zastavit a ukončit");
    EXPECT_EQ(Labels::stopNowButton(false), "Zastavit hned");

    // No reviews means no sentence at all. One review and several need different Czech pronouns
    // and verb endings, so the sentence is not just a list put into a fixed frame.
    EXPECT_EQ(Labels::runsOnItsOwn({}, true), std::nullopt);
    EXPECT_EQ(Labels::runsOnItsOwn({"!5"}, true),
              "Review !5 běží z terminálu: tlačítko „Zastavit a ukončit“ ho neukončí, doběhne samo.");
    EXPECT_EQ(Labels::runsOnItsOwn({"!5", "!6"}, false),
              "Review !5 a !6 běží z terminálu: tlačítko „Zastavit hned“ je neukončí, doběhnou sama.");

    EXPECT_EQ(Labels::postponedUpdate("1.4.0", {}),
              "Aktualizace 1.4.0 se nainstaluje po dokončení ticku bota");
    EXPECT_EQ(Labels::postponedUpdate("1.4.0", {"!3", "!4"}),
              "Aktualizace 1.4.0 se nainstaluje po dokončení review !3 a !4");
    // While the bot's state cannot be read, what is awaited is that it can;
    // reviews known to run are named still.
    EXPECT_EQ(Labels::pendingStop(false, {}, true), "Bot se vypne, až půjde znovu přečíst stav bota");
    EXPECT_EQ(Labels::pendingStop(true, {}, true), "Aplikace se ukončí, až půjde znovu přečíst stav bota");
    EXPECT_EQ(Labels::pendingStop(true, {"!3"}, true), "Aplikace se ukončí, až doběhne review !3");
    EXPECT_EQ(Labels::postponedUpdate("1.4.0", {}, true),
              "Aktualizace 1.4.0 se nainstaluje, až půjde znovu přečíst stav bota");
    EXPECT_EQ(Labels::postponedUpdate("1.4.0", {"!3"}, true),
              "Aktualizace 1.4.0 se nainstaluje po dokončení review !3");
    EXPECT_EQ(Labels::manualMark, "ručně");
}

TEST(LabelsStatus, JobStageLine) {
    const Date now = utc(2025, 3, 7, 10, 0);
    // The leading nullopt checks that a missing catalog is passed over and the next one is asked.
    const std::vector<std::optional<ModelCatalog>> catalogs{
        std::nullopt,
        ModelCatalog::parse(std::string_view(
            R"({"models":[{"value":"opus","resolvedModel":"claude-opus-4-1","displayName":"Opus 4.1"}]})"))};
    BotState::InProgressJob running = job(5);
    // A job with no stage yet has its own text, with neither model nor age.
    EXPECT_EQ(Labels::jobStageLine(running, catalogs, now), "startuje");
    running.stage = "pass2";
    running.model = " Opus ";
    EXPECT_EQ(Labels::jobStageLine(running, catalogs, now), "pass 2 ověřuje (Opus 4.1)");
    // Found through resolvedModel this time, where " Opus " above matched the value.
    running.model = "claude-opus-4-1";
    EXPECT_EQ(Labels::jobStageLine(running, catalogs, now), "pass 2 ověřuje (Opus 4.1)");
    // A model the catalog lacks is shown raw in the brackets.
    running.model = "gpt-5";
    running.stageAt = utc(2025, 3, 7, 9, 59, 1);
    EXPECT_EQ(Labels::jobStageLine(running, catalogs, now), "pass 2 ověřuje (gpt-5)");
    // The age follows the same limit as in jobSince: hidden at 59 s, shown at exactly 60 s.
    running.stageAt = utc(2025, 3, 7, 9, 59);
    EXPECT_EQ(Labels::jobStageLine(running, catalogs, now), "pass 2 ověřuje (gpt-5) · 1 min");
    // With the model cleared the brackets disappear as well, and the 25 minutes run from stageAt,
    // not from the start of the job.
    running.stage = "delta";
    running.model.reset();
    running.stageAt = utc(2025, 3, 7, 9, 35);
    EXPECT_EQ(Labels::jobStageLine(running, {}, now), "delta re-review · 25 min");
    running.stageAt = utc(2025, 3, 7, 10, 30); // ahead of the clock
    EXPECT_EQ(Labels::jobStageLine(running, {}, now), "delta re-review");
}
