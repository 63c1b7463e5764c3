// The popover's presenters: which sections show per tab and state, the note
// of a search that found nothing here, the tab bar, the status colours, the
// pause hold and the pending-stop texts.
#include "model/popover/header_plan.h"
#include "model/popover/pause_plan.h"
#include "model/popover/popover_plan.h"
#include "model/popover/stored_run_filter.h"
#include "core/isolated_text.h"
#include "core/labels_status.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using S = PopoverSection;

// Checks the popover's presenters as functions from plain state to sections, texts and colours.
// This helper joins section names with commas, so one string comparison covers both which sections
// appear and in what order. Most tests are tables of named cases whose name is printed on failure.
// The pause tests share one fixed moment shortly before midnight in Prague, which lets them cross
// into the next day. The last test uses a real settings file to show which values are stored at
// once and which wait for a save.
std::string names(const std::vector<PopoverSection>& sections) {
    std::string out;
    for (PopoverSection section : sections) {
        if (!out.empty()) out += ",";
        out += sectionName(section);
    }
    return out;
}

// The tables fill this by position, and the four flags in a row are easy to swap: searching,
// pendingStop, pause, note.
struct SectionsCase {
    const char* name;
    PopoverTab tab;
    bool searching;
    bool pendingStop;
    bool pause;
    bool note;
    const char* expected;
};

TEST(PopoverPlanSections, PerTabAndState) {
    // The cases also pin down what a flag does not do. Pause is set for one runs case and for the
    // queue case, yet the pause section appears only on the overview. The review section is on the
    // overview and the queue but not on the runs tab.
    const SectionsCase cases[] = {
        {"overview", PopoverTab::overview, false, false, false, false,
         "header,search,problems,tabBar,jobs,humanReview,watch,usage,review"},
        {"overview paused", PopoverTab::overview, false, false, true, false,
         "header,search,problems,tabBar,jobs,humanReview,watch,usage,pause,review"},
        {"overview searching hides watch and usage", PopoverTab::overview, true, false, false, false,
         "header,search,problems,tabBar,jobs,humanReview,review"},
        {"overview searching, nothing here", PopoverTab::overview, true, false, true, true,
         "header,search,problems,tabBar,searchEmptyNote,jobs,humanReview,pause,review"},
        {"pending stop below the header", PopoverTab::overview, false, true, false, false,
         "header,pendingStop,search,problems,tabBar,jobs,humanReview,watch,usage,review"},
        {"runs", PopoverTab::runs, false, false, true, false, "header,search,problems,tabBar,runs"},
        {"runs searching", PopoverTab::runs, true, true, false, true,
         "header,pendingStop,search,problems,tabBar,searchEmptyNote,runs"},
        {"queue", PopoverTab::queue, false, false, true, false,
         "header,search,problems,tabBar,queue,rereview,review"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(PopoverPlan::sectionsFor(c.tab, c.searching, c.pendingStop, c.pause, c.note)), c.expected)
            << c.name;
    }
}

// The counts are given in the order overview, runs, queue. An empty optional means that there is
// no count for that tab, which differs from a count of 0.
struct NoteCase {
    const char* name;
    const char* search;
    PopoverTab tab;
    PopoverTabCounts counts;
    std::optional<SearchNotePlan> expected;
};

// A note appears only for a non-empty search whose count on the current tab is 0; a missing count
// gives no note. It offers the other tabs that have hits. For the queue tab with counts 3, 1 and 0
// it lists the overview with 3 and the runs with 1. If no other tab has hits, the text says that
// nothing was found and the list is empty.
TEST(PopoverPlanSearchNote, Cases) {
    const NoteCase cases[] = {
        {"no search", "", PopoverTab::overview, {std::nullopt, 0, std::nullopt}, std::nullopt},
        {"hits here", "fix", PopoverTab::overview, {1, 2, 0}, std::nullopt},
        {"nothing here, two runs", "fix", PopoverTab::overview, {0, 2, std::nullopt},
         SearchNotePlan{"Tady hledání nic nenašlo, jinde ano:", {{PopoverTab::runs, "Běhy 2"}}}},
        {"nothing anywhere", "fix", PopoverTab::overview, {0, 0, 0}, SearchNotePlan{"Hledání nic nenašlo.", {}}},
        {"queue tab without a queue", "fix", PopoverTab::queue, {0, 0, std::nullopt}, std::nullopt},
        {"queue tab with an empty match", "fix", PopoverTab::queue, {3, 1, 0},
         SearchNotePlan{"Tady hledání nic nenašlo, jinde ano:",
                        {{PopoverTab::overview, "Přehled 3"}, {PopoverTab::runs, "Běhy 1"}}}},
        {"runs tab, hits in the queue", "!42", PopoverTab::runs, {0, 0, 5},
         SearchNotePlan{"Tady hledání nic nenašlo, jinde ano:", {{PopoverTab::queue, "Fronta 5"}}}},
        {"runs tab with hits", "!42", PopoverTab::runs, {0, 1, 5}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPlan::searchNoteFor(MRSearch(c.search), c.tab, c.counts), c.expected) << c.name;
}

TEST(PopoverPlanTabBar, TitlesCountsAndDot) {
    // Only the runs have a count here, and only their segment gets the dot. The missing counts
    // stay empty instead of turning into 0.
    const auto segments = PopoverPlan::segmentsFor({std::nullopt, 7, std::nullopt}, true);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0], (TabSegmentPlan{PopoverTab::overview, "Přehled", std::nullopt, false}));
    EXPECT_EQ(segments[1], (TabSegmentPlan{PopoverTab::runs, "Běhy", 7, true}));
    EXPECT_EQ(segments[2], (TabSegmentPlan{PopoverTab::queue, "Fronta", std::nullopt, false}));
}

TEST(HeaderPlanStatusColor, ByStatus) {
    // One job is enough to tell "off with jobs" from plain "off".
    BotState::InProgressJob job;
    job.iid = 3;
    // Off and stopped are grey only when nothing is running. With work still going on, off takes
    // the good colour and stopped the warning one.
    const struct {
        const char* name;
        BotStatus status;
        StatusInk ink;
    } cases[] = {
        {"off with jobs", BotStatus::off({job}), StatusInk::good},
        {"off", BotStatus::off({}), StatusInk::ink3},
        {"stopped with reviews", BotStatus::stopped(2), StatusInk::warn},
        {"stopped", BotStatus::stopped(0), StatusInk::ink3},
        {"update required", BotStatus::updateRequired({"2.0", std::nullopt}), StatusInk::warn},
        {"error", BotStatus::error("boom"), StatusInk::bad},
        {"working", BotStatus::working(1), StatusInk::good},
        {"paused", BotStatus::paused(Date(std::chrono::seconds(1))), StatusInk::warn},
        {"waiting for a limit", BotStatus::waitingForLimit("five-hour"), StatusInk::warn},
        {"idle", BotStatus::idle(), StatusInk::good},
    };
    for (const auto& c : cases) EXPECT_EQ(statusColor(c.status), c.ink) << c.name;
}

TEST(HeaderPlanSwitch, UsableOnceKnownOrWhenTheToolSaysWhyNot) {
    EXPECT_TRUE(HeaderPlan::switchUsable(true));
    EXPECT_TRUE(HeaderPlan::switchUsable(false));
    // An unknown switch state normally disables the switch; the second argument, false by default,
    // makes it usable all the same.
    EXPECT_TRUE(HeaderPlan::switchUsable(std::nullopt, true));
    EXPECT_FALSE(HeaderPlan::switchUsable(std::nullopt));
    EXPECT_NE(HeaderPlan::switchHelpFor(true).find("Vypnout: bot nespustí"), std::string::npos);
    EXPECT_EQ(HeaderPlan::switchHelpFor(false), "Zapnout: bot zase recenzuje sám; ručně jde MR zrecenzovat i teď");
}

TEST(HeaderPlanErrorLine, IsolatesTheBotsError) {
    // Only the bot's own message is isolated, so whatever it contains, the prefix and the note
    // about the next try keep their places.
    EXPECT_EQ(HeaderPlan::errorLineFor("exit 2"), "CLI bota: \u2068exit 2\u2069 (další pokus do 30 s)");
}

// 23:50 in Prague on 16 December 2026.
const Date lateEvening = Date(std::chrono::seconds(1'797'461'400));

// The stop is set one hour before the shared moment, so it lies in the past for each case in the
// table.
BotState stateWith(std::optional<Date> pausedUntil, bool stopped) {
    BotState state;
    state.pausedUntil = pausedUntil;
    if (stopped) state.stoppedAt = lateEvening - std::chrono::hours(1);
    return state;
}

TEST(PausePlanHold, Cases) {
    using namespace std::chrono;
    // 23:50 plus 40 minutes is 00:30, so the pause ends on the next calendar day.
    const Date afterMidnight = lateEvening + minutes(40); // 00:30 the next day
    // A stop wins over a pause, but a pending stop masks only the stop: a stopped and paused bot
    // then shows the pause, and a merely stopped one shows nothing. The end of a pause is
    // exclusive, so at exactly 00:30 there is no hold any more.
    const struct {
        const char* name;
        std::optional<BotState> state;
        bool stopPending;
        Date now;
        std::optional<PauseHold> expected;
    } cases[] = {
        {"no state", std::nullopt, false, lateEvening, std::nullopt},
        {"running", stateWith(std::nullopt, false), false, lateEvening, std::nullopt},
        {"stopped", stateWith(std::nullopt, true), false, lateEvening, PauseHold::stopped()},
        {"stopped and paused: stopped wins", stateWith(afterMidnight, true), false, lateEvening, PauseHold::stopped()},
        {"stopped with a pending stop", stateWith(std::nullopt, true), true, lateEvening, std::nullopt},
        {"stopped and paused with a pending stop", stateWith(afterMidnight, true), true, lateEvening,
         PauseHold::paused(afterMidnight)},
        {"paused across midnight", stateWith(afterMidnight, false), false, lateEvening,
         PauseHold::paused(afterMidnight)},
        {"paused, seen after midnight", stateWith(afterMidnight, false), false, lateEvening + minutes(20),
         PauseHold::paused(afterMidnight)},
        {"pause ended a second ago", stateWith(afterMidnight, false), false, afterMidnight + seconds(1),
         std::nullopt},
        {"pause ends now", stateWith(afterMidnight, false), false, afterMidnight, std::nullopt},
    };
    // Full dates are compared, so a pause until 00:30 still holds both at 23:50 and at 00:10 the
    // next day.
    for (const auto& c : cases) EXPECT_EQ(PausePlan::hold(c.state, c.stopPending, c.now), c.expected) << c.name;
}

TEST(PausePlanTile, TextsAcrossMidnight) {
    using namespace std::chrono;
    const Calendar prague("Europe/Prague");
    const auto stopped = PausePlan::tile(PauseHold::stopped(), lateEvening, prague);
    EXPECT_EQ(stopped, (PauseTilePlan{"stop.circle", "Bot je zastavený (`stop`)", "Spustit", PauseHold::stopped()}));
    // 23:50 plus 5 minutes stays on the same day, so the bare time is enough.
    const auto sameDay = PausePlan::tile(PauseHold::paused(lateEvening + minutes(5)), lateEvening, prague);
    EXPECT_EQ(sameDay.text, "Pauza do 23:55");
    EXPECT_EQ(sameDay.icon, "pause.circle");
    EXPECT_EQ(sameDay.button, "Pokračovat");
    // Past midnight the weekday comes first.
    const auto nextDay = PausePlan::tile(PauseHold::paused(lateEvening + minutes(40)), lateEvening, prague);
    EXPECT_EQ(nextDay.text.rfind("Pauza do ", 0), 0u);
    // The bare time would not tell which day is meant. The test asks for the prefix, the time and
    // something more, and leaves the exact form of the weekday open.
    EXPECT_NE(nextDay.text, "Pauza do 0:30");
    EXPECT_NE(nextDay.text.find("0:30"), std::string::npos);
}

TEST(PausePlanMenu, ResumeOnlyWhilePaused) {
    using namespace std::chrono;
    const Calendar prague("Europe/Prague");
    EXPECT_EQ(PausePlan::menu(std::nullopt, lateEvening, prague).resumeTitle, std::nullopt);
    // A pause that ended one second ago is still in the state but offers nothing to resume.
    EXPECT_EQ(PausePlan::menu(stateWith(lateEvening - seconds(1), false), lateEvening, prague).resumeTitle,
              std::nullopt);
    EXPECT_EQ(PausePlan::menu(stateWith(lateEvening + minutes(5), false), lateEvening, prague).resumeTitle,
              "Pokračovat (pauza do 23:55)");
}

TEST(PendingStopPlanTexts, SwitchOffAndQuit) {
    // The first plan has the switch-off wording, the second the quit wording with its buttons
    // disabled.
    const auto off = PendingStopPlan::make(false, {"!3"}, {}, false);
    EXPECT_EQ(off.stopTitle, "Zastavit hned");
    EXPECT_EQ(off.keepTitle, "Nechat zapnutého");
    EXPECT_EQ(off.stopHelp, "Ukončí běžící review hned; rozpracovaná práce se zahodí");
    EXPECT_TRUE(off.enabled);
    const auto quit = PendingStopPlan::make(true, {"!3"}, {"!3"}, true);
    EXPECT_EQ(quit.stopTitle, "Zastavit a ukončit");
    EXPECT_EQ(quit.keepTitle, "Neukončovat");
    EXPECT_EQ(quit.stopHelp.rfind("Ukončí hned review bota a aplikace; rozpracovaná práce se zahodí. ", 0), 0u);
    // The help has to continue after the fixed sentence, but what it adds is left open.
    EXPECT_GT(quit.stopHelp.size(), std::string("Ukončí hned review bota a aplikace; rozpracovaná práce se zahodí. ").size());
    EXPECT_FALSE(quit.enabled);
    // Ties the label to the shared Labels text, so the plan cannot drift into wording of its own.
    EXPECT_EQ(quit.label, Labels::pendingStop(true, {"!3"}));
}

TEST(UpdateRequiredPlanTexts, VersionsAreIsolated) {
    const auto plan = UpdateRequiredPlan::make({"2.0.0", std::string("Aktualizujte prosím")}, "1.9.1", true);
    EXPECT_EQ(plan.symbol, "arrow.down.circle.fill");
    EXPECT_EQ(plan.title, "Je potřeba aktualizovat");
    // Both versions are isolated separately, so neither can disturb the order of the sentence
    // around it.
    EXPECT_EQ(plan.text, "Bot nespustí žádné nové review, dokud nemá verzi " + isolated("2.0.0") +
                             " nebo novější. Nainstalovaná verze: " + isolated("1.9.1") + ".");
    EXPECT_EQ(plan.message, "Aktualizujte prosím");
    EXPECT_TRUE(plan.reviewsFinishNote);
    // A missing message is accepted, and the last argument alone decides about the note, since the
    // versions are the same as above.
    EXPECT_FALSE(UpdateRequiredPlan::make({"2.0.0", std::nullopt}, "1.9.1", false).reviewsFinishNote);
}

TEST(StoredRunFilterStore, DefaultsAndOneStoreForEveryReader) {
    // The order of declaration matters: locals are destroyed in reverse, so the settings are
    // closed before the temporary folder is deleted.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("defaults.ini"), QSettings::IniFormat);
    StoredRunFilter store(settings);
    // The file is new, so these are the values a first start sees.
    EXPECT_EQ(store.period(), RunFilter::Period::twoDays);
    EXPECT_EQ(store.project(), "");
    EXPECT_EQ(store.kinds(), "");
    EXPECT_EQ(store.seenAt(), 0);
    // A stored time of 0 means that there was no visit, not a date in 1970.
    EXPECT_EQ(store.seenAtDate(), std::nullopt);
    EXPECT_EQ(store.tab(), PopoverTab::overview);
    int changes = 0;
    QObject::connect(&store, &StoredRunFilter::changed, [&] { ++changes; });
    store.setPeriod(RunFilter::Period::week);
    store.setTab(PopoverTab::queue);
    // The half second is deliberate: it has to survive the conversion to a date and the round trip
    // through the file.
    store.setSeenAt(1'800'000'000.5);
    store.setSeenAt(1'800'000'000.5); // unchanged: no signal
    // Period, tab and the first setSeenAt make three; the repeated time adds nothing.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(settings.value("runsPeriod").toString(), "week");
    EXPECT_EQ(settings.value("popoverTab").toString(), "queue");
    // 1,800,000,000.5 seconds are 1,800,000,000,500,000 microseconds, so the fraction is kept.
    EXPECT_EQ(store.seenAtDate(), Date(std::chrono::microseconds(1'800'000'000'500'000)));
    // The visit is the store's until it is saved.
    EXPECT_FALSE(settings.contains("runsSeenAt"));
    // Until this call the time lives only in the store object, while period and tab were written
    // by their setters.
    store.saveSeenAt();
    EXPECT_EQ(settings.value("runsSeenAt").toDouble(), 1'800'000'000.5);
    // A second store on the same settings reads the saved time, which proves that it really left
    // the first object.
    EXPECT_EQ(StoredRunFilter(settings).seenAt(), 1'800'000'000.5);
    // Unknown stored values read as the defaults.
    settings.setValue("runsPeriod", "month");
    // Stored names have to match exactly: "Runs" with a capital letter is not the runs tab.
    settings.setValue("popoverTab", "Runs");
    // The settings were changed behind the store's back, yet it answers with the defaults rather
    // than the week and queue set earlier. Period and tab are therefore read from the settings on
    // each call, not kept in the object.
    EXPECT_EQ(store.period(), RunFilter::Period::twoDays);
    EXPECT_EQ(store.tab(), PopoverTab::overview);
}

} // namespace
} // namespace tessaline
