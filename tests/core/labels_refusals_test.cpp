/*
 * Pins the exact Czech sentences for a review that cannot start or did not run. Each test builds
 * the cause by hand, passes it to a Labels function and compares the whole text, so a change of
 * wording or punctuation fails here. Instants are made in UTC and mostly read through a Prague
 * calendar, which makes the zone conversion visible in the expected times.
 */
#include "core/labels_refusals.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

// sys_days counts days in UTC, so h and mi are UTC as well, whatever zone the machine runs in.
Date utc(int y, unsigned mo, unsigned d, int h, int mi) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi}};
}

const Calendar prague("Europe/Prague");

} // namespace

TEST(LabelsRefusals, StartBlocked) {
    using ManualStart::Blocker;
    // The running count comes first, the limit second. A count above the limit, such as 3 of 1
    // below, is printed as it is, and the reference given with it does not appear.
    EXPECT_EQ(Labels::startBlocked(Blocker::full(2, 2), std::nullopt),
              "Běží 2 z 2 review najednou. Strop mění Nastavení → Bot → Souběh review.");
    EXPECT_EQ(Labels::startBlocked(Blocker::full(3, 1), "!4"),
              "Běží 3 z 1 review najednou. Strop mění Nastavení → Bot → Souběh review.");
    EXPECT_EQ(Labels::startBlocked(Blocker::stopping(), "!4"),
              "Čeká se na zastavení bota, nové review nejde spustit.");
    EXPECT_EQ(Labels::startBlocked(Blocker::running(), "api!12"), "api!12 už běží.");
    EXPECT_EQ(Labels::startBlocked(Blocker::running(), std::nullopt), "Toto MR už běží.");
}

TEST(LabelsRefusals, BotRefusals) {
    const Date now = utc(2025, 3, 7, 10, 0);
    ReviewRefusal refusal;
    refusal.holder = ReviewRefusal::Holder::bot;
    EXPECT_EQ(Labels::reviewRefused(refusal, "!12", now, prague), "Neběželo: !12 už recenzuje bot.");
    // Prague is one hour ahead of UTC in early March, so 9:15 reads 10:15. While since was unset,
    // the whole bracket stayed out.
    refusal.since = utc(2025, 3, 7, 9, 15);
    EXPECT_EQ(Labels::reviewRefused(refusal, "!12", now, prague),
              "Neběželo: !12 už recenzuje bot (od 10:15).");
    refusal.holder = ReviewRefusal::Holder::manual;
    // Two days before now, so the weekday joins the time: 5 March 2025 is a Wednesday, "st".
    refusal.since = utc(2025, 3, 5, 9, 15);
    EXPECT_EQ(Labels::reviewRefused(refusal, "web#3", now, prague),
              "Neběželo: web#3 už běží jako ruční review (od st 10:15).");
    // Without a calendar the user's own (UTC in the tests) judges the day.
    refusal.since = utc(2025, 3, 7, 9, 15);
    EXPECT_EQ(Labels::reviewRefused(refusal, "!1", now), "Neběželo: !1 už běží jako ruční review (od 9:15).");

    EXPECT_EQ(Labels::reviewCapped({2, 2}),
              "Neběželo. Běží 2 z 2 review najednou. Strop mění Nastavení → Bot → Souběh review.");
    EXPECT_EQ(
        Labels::reviewNotFound("!4711"),
        "Neběželo: MR !4711 v projektu neexistuje. Do pole patří číslo MR (to za „!“), ne číslo tiketu.");
}

TEST(LabelsRefusals, RereviewReasons) {
    struct Case {
        const char* reason;
        const char* text;
    };
    // Codes match by exact case. An unknown one goes into the sentence as written, so the empty
    // code leaves ", ." at the end.
    const Case cases[] = {
        {"already-reviewed", "Neběželo: !8 už na re-review nečeká, aktuální commit už bot zkontroloval."},
        {"already-handled", "Neběželo: !8 už na re-review nečeká, aktuální commit už vyřídil jiný běh."},
        {"no-earlier-review", "Neběželo: !8 už na re-review nečeká, bot na něm nemá žádné svoje review a "
                              "celé review odsud nespouští."},
        {"merged", "Neběželo: !8 už na re-review nečeká, MR je mergnuté."},
        {"closed", "Neběželo: !8 už na re-review nečeká, MR je zavřené."},
        {"Closed", "Neběželo: !8 už na re-review nečeká, Closed."},
        {"draft", "Neběželo: !8 už na re-review nečeká, draft."},
        {"", "Neběželo: !8 už na re-review nečeká, ."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::rereviewRefused("!8", c.reason), c.text) << c.reason;
}
