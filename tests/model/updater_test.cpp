// The updater's decisions: what a build's feed gives (availability, the
// download link, the controls' help), the controls' plans, and holding the
// relaunch back while the bot is busy.
#include "model_fixture.h"

#include "core/update_feed.h"
#include "model/updater.h"
#include "model/updater/update_plans.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::SettledModelTest;

TEST(UpdaterFeed, TheDownloadLinkReplacesOnlyTheFeedsLastPathComponent) {
    struct Case {
        const char* name;
        std::optional<std::string> feed;
        std::optional<std::string> link;
    };
    // Edge rows to keep: a path ending in a slash has an empty last component, so the name is
    // simply appended, and a bare host gains the missing slash. %2F does not separate components:
    // x%2Ffeed.xml goes as one name, while the folder a%2Fb stays whole and is not decoded.
    const std::vector<Case> cases = {
        {"no feed", std::nullopt, std::nullopt},
        {"a feed in a folder", "https://updates.example.cz/tessaline/appcast.xml",
         "https://updates.example.cz/tessaline/tessaline-linux-x86_64.tar.gz"},
        {"a feed at the root", "https://updates.example.cz/appcast.xml",
         "https://updates.example.cz/tessaline-linux-x86_64.tar.gz"},
        {"a host alone", "https://updates.example.cz", "https://updates.example.cz/tessaline-linux-x86_64.tar.gz"},
        {"port and deeper folders", "https://updates.example.cz:8443/a/b/feed.xml",
         "https://updates.example.cz:8443/a/b/tessaline-linux-x86_64.tar.gz"},
        {"the scheme stays", "http://updates.example.cz/x/feed.xml",
         "http://updates.example.cz/x/tessaline-linux-x86_64.tar.gz"},
        {"a folder", "https://updates.example.cz/releases/",
         "https://updates.example.cz/releases/tessaline-linux-x86_64.tar.gz"},
        {"the feed's query and fragment go", "https://updates.example.cz/a/feed.xml?channel=beta#top",
         "https://updates.example.cz/a/tessaline-linux-x86_64.tar.gz"},
        {"escapes stay", "https://updates.example.cz/m%C3%A9/feed.xml",
         "https://updates.example.cz/m%C3%A9/tessaline-linux-x86_64.tar.gz"},
        {"an escaped slash stays inside its folder's name", "https://updates.example.cz/a%2Fb/feed.xml",
         "https://updates.example.cz/a%2Fb/tessaline-linux-x86_64.tar.gz"},
        {"an escaped slash in the feed's own name", "https://updates.example.cz/dir/x%2Ffeed.xml",
         "https://updates.example.cz/dir/tessaline-linux-x86_64.tar.gz"},
    };
    for (const auto& c : cases) EXPECT_EQ(Updater::downloadLinkFor(c.feed), c.link) << c.name;
}

// Follows one feed setting through the whole chain: the dictionary gives a feed or none, its
// presence picks the help text, and feed and help together decide both button plans.
TEST(UpdaterFeed, ABuildWithoutAUsableFeedShowsTheControlsDisabled) {
    struct Case {
        const char* name;
        // An empty string is still an entry, so the row "empty" builds a dictionary with the key
        // and a blank value, while nullopt builds one without the key. Both must end without a
        // feed.
        std::optional<std::string> entry; // the build's feed setting; none: no entry
        bool available;
    };
    const std::vector<Case> cases = {
        {"no entry", std::nullopt, false},
        {"empty (the default build)", "", false},
        {"blank", "  \n", false},
        {"no scheme", "updates.example.cz/appcast.xml", false},
        {"an address", "https://updates.example.cz/appcast.xml", true},
    };
    for (const auto& c : cases) {
        const JSONValue dictionary = c.entry ? JSONValue::object({{"SUFeedURL", JSONValue::string(*c.entry)}})
                                             : JSONValue::object({});
        // With a dictionary passed in, the lookup depends on the row alone. The call without an
        // argument further down reads the setting of the build under test.
        const auto feed = UpdateFeed::url(&dictionary);
        EXPECT_EQ(feed.has_value(), c.available) << c.name;
        const std::string help = Updater::controlHelpFor(feed.has_value());
        EXPECT_EQ(help, c.available ? "" : "Jen ve vydané verzi") << c.name;
        // Every control is off without a feed: no check can start, no link.
        const auto link = Updater::downloadLinkFor(feed);
        // The last member of the plan is the link when there is one and the help text otherwise.
        // The expected value dereferences the link just in rows marked available, because the
        // others hold nullopt.
        EXPECT_EQ(UpdateControls::copyLink(link, false, help),
                  (CopyLinkPlan{"Zkopírovat odkaz ke stažení", c.available,
                                c.available ? *link : std::string("Jen ve vydané verzi")}))
            << c.name;
        // The first argument is false in every row, so the button stays disabled even with a
        // usable feed; there the help is simply empty.
        EXPECT_EQ(UpdateControls::checkButton(false, help), (UpdateButtonPlan{false, help})) << c.name;
    }
    // This build follows its own setting.
    EXPECT_EQ(Updater::isAvailable(), UpdateFeed::url().has_value());
    // The expected text is derived from the build's own availability, so the test passes in builds
    // with a feed and without one.
    EXPECT_EQ(Updater::controlHelp(), Updater::isAvailable() ? "" : "Jen ve vydané verzi");
}

TEST(UpdaterPlans, ButtonsNoteAndCopiedTitle) {
    EXPECT_EQ(UpdateControls::checkButton(true, ""), (UpdateButtonPlan{true, ""}));
    // After copying, the title changes but the button stays enabled and still carries the link, so
    // it can be used again.
    EXPECT_EQ(UpdateControls::copyLink("https://u.example.cz/tessaline-linux-x86_64.tar.gz", true, ""),
              (CopyLinkPlan{"Odkaz zkopírován", true, "https://u.example.cz/tessaline-linux-x86_64.tar.gz"}));

    struct Case {
        const char* name;
        std::optional<std::string> version;
        std::vector<std::string> busy;
        std::optional<std::string> note;
    };
    // Whether a note appears depends on the version being present, not on its text: nullopt gives
    // none even with !3 busy, while "" gives a note with two spaces in a row. An empty busy list
    // is worded as a tick; two reviews are joined with " a ". In the last row U+202C closes the
    // override inside the version and U+2068 and U+2069 enclose it, so it cannot reorder the rest
    // of the sentence.
    const std::vector<Case> cases = {
        {"nothing waits", std::nullopt, {"!3"}, std::nullopt},
        {"a tick", "1.4.0", {}, "Aktualizace 1.4.0 se nainstaluje po dokončení ticku bota"},
        {"reviews", "1.4.0", {"!3", "!4"}, "Aktualizace 1.4.0 se nainstaluje po dokončení review !3 a !4"},
        {"an empty version", "", {}, "Aktualizace  se nainstaluje po dokončení ticku bota"},
        {"outside text is isolated", "1.4\u202e0", {},
         "Aktualizace \u20681.4\u202e0\u202c\u2069 se nainstaluje po dokončení ticku bota"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateControls::postponedNote(c.version, c.busy), c.note) << c.name;

    // While the bot's state cannot be read, the wait is for that.
    EXPECT_EQ(UpdateControls::postponedNote("1.4.0", {}, true),
              "Aktualizace 1.4.0 se nainstaluje, až půjde znovu přečíst stav bota");
    EXPECT_EQ(UpdateControls::pendingTextFor({}, false), UpdateControls::pendingText);
    // A review known to be running outranks the unread state as long as no problem text is given,
    // so the ordinary text is used here.
    EXPECT_EQ(UpdateControls::pendingTextFor({"!3"}, true), UpdateControls::pendingText);
    EXPECT_EQ(UpdateControls::pendingTextFor({}, true), UpdateControls::pendingUnreadStateText);
    // A state that will not read again by itself: the file, the reason and
    // what to do, whatever is known to run, and no promise that nothing more
    // is needed.
    const std::string problem = "state.json nejde přečíst: na místě souboru je složka";
    // Once a problem and a remedy are passed, the busy list no longer matters: both lists must
    // give the same text. The problem comes without a full stop, which the text adds, and the
    // remedy brings its own.
    for (const std::vector<std::string>& busy : {std::vector<std::string>{}, std::vector<std::string>{"!3"}}) {
        const std::string text = UpdateControls::pendingTextFor(busy, true, problem, std::string("Složku přesuň."));
        EXPECT_EQ(text, problem +
                            ". Není proto známo, jestli bot právě pracuje; instalace počká, aby ho nepřerušila. "
                            "Složku přesuň. Jakmile stav půjde přečíst a bot nebude nic dělat, appka se aktualizuje "
                            "a znovu spustí sama. Stav je vidět i v nabídce v liště.");
    }
}

TEST(UpdaterPlans, Dialogs) {
    using Button = UpdateDialogPlan::Button;
    // The third argument says whether this copy can install the update. When it is true the link
    // is dropped although one was passed, and the install button replaces the copy button.
    const auto installable = UpdateDialogPlan::found("1.5.0", "1.4.0", true, "https://u.example.cz/t.tar.gz");
    EXPECT_EQ(installable.title, "Nová verze Tessaline 1.5.0");
    EXPECT_EQ(installable.link, std::nullopt);
    EXPECT_EQ(installable.buttons, (std::vector<Button>{Button::skip, Button::later, Button::install}));
    const auto linkOnly = UpdateDialogPlan::found("1.5.0", "1.4.0", false, "https://u.example.cz/t.tar.gz");
    EXPECT_EQ(linkOnly.link, std::optional<std::string>("https://u.example.cz/t.tar.gz"));
    EXPECT_EQ(linkOnly.buttons, (std::vector<Button>{Button::skip, Button::later, Button::copyLink}));
    EXPECT_EQ(UpdateDialogPlan::found("1.5.0", "1.4.0", false, std::nullopt).buttons,
              (std::vector<Button>{Button::skip, Button::later}))
        << "never an install button where nothing may be written";

    struct Progress {
        // Byte counts. A total of 0 stands for an unknown size, which gives no fraction and a note
        // without the "z" part.
        std::int64_t received, total;
        std::optional<double> fraction;
        const char* note;
    };
    // A megabyte is 1,000,000 bytes here, rounded to one decimal: 1,260,000 gives 1,3. The
    // fraction is held between 0 and 1, so 50 of 45 million gives 1.0 although the note still says
    // 50,0, and -5 counts as 0 in both.
    const std::vector<Progress> progress = {
        {0, 0, std::nullopt, "Staženo 0,0\u00a0MB"},
        {1'260'000, 0, std::nullopt, "Staženo 1,3\u00a0MB"},
        {12'345'678, 45'000'000, 12'345'678 / 45e6, "Staženo 12,3\u00a0MB z 45,0\u00a0MB"},
        {50'000'000, 45'000'000, 1.0, "Staženo 50,0\u00a0MB z 45,0\u00a0MB"},
        {-5, 45'000'000, 0.0, "Staženo 0,0\u00a0MB z 45,0\u00a0MB"},
    };
    for (const auto& p : progress) {
        const auto plan = UpdateDialogPlan::downloading(p.received, p.total);
        // The doubles are compared exactly, which works because the table computes its fraction
        // with the same division instead of a rounded literal such as 0.274.
        EXPECT_EQ(plan.fraction, p.fraction) << p.note;
        EXPECT_EQ(plan.note, p.note);
    }
    EXPECT_EQ(UpdateDialogPlan::upToDate("1.4.0").text, "Tessaline 1.4.0 je nejnovější vydaná verze.");
    const auto failed = UpdateDialogPlan::failed("Podpis nesedí.");
    EXPECT_EQ(failed.text, "Podpis nesedí.");
    EXPECT_EQ(failed.note, "Nic se nenainstalovalo, dál běží současná verze.");
    EXPECT_EQ(failed.buttons, (std::vector<Button>{Button::ok}));
}

// The relaunch decision over a model whose busy state the test sets.
class UpdaterRelaunch : public SettledModelTest {
protected:
    // The base set-up has to come first, since the updater is looked up from the model. The window
    // callbacks merely record calls, so no real window is needed.
    void SetUp() override {
        SettledModelTest::SetUp();
        updater = &Updater::forModel(*model_);
        updater->setWindows({[this](bool activate) { windowShows.push_back(activate); }, [this] { ++windowCloses; }});
    }
    // A true answer means the updater has kept the callback and will run it once the bot is idle,
    // unless an abort or a newer postponement drops it first.
    bool postpone(const char* version = "1.5.0") {
        UpdateItem item;
        item.version = QString::fromUtf8(version);
        item.displayVersion = item.version;
        return updater->shouldPostponeRelaunch(item, [this] { ++relaunches; });
    }
    void setBusy(bool busy) { access->setTickRunning(busy); }

    Updater* updater = nullptr;
    // One entry for each show request, holding its activate flag, so a single comparison checks
    // both how often and how the window was shown.
    std::vector<bool> windowShows;
    int windowCloses = 0;
    int relaunches = 0;
};

// Comparing addresses shows that a second lookup returns the same object; otherwise the callbacks
// set in SetUp would sit on a different updater.
TEST_F(UpdaterRelaunch, OneUpdaterPerModel) { EXPECT_EQ(&Updater::forModel(*model_), updater); }

TEST_F(UpdaterRelaunch, AnIdleBotRelaunchesAtOnceWithoutANote) {
    EXPECT_FALSE(postpone());
    // The note is set from the event loop, not inside the call, so the loop must run before its
    // absence proves anything.
    testing::spin();
    EXPECT_EQ(updater->postponedVersion(), std::nullopt);
    EXPECT_TRUE(windowShows.empty());
    EXPECT_FALSE(updater->waitingForBot());
}

// The rows share one model and one updater, so each has to end idle and the counters are reset at
// the start of the next.
TEST_F(UpdaterRelaunch, EachKindOfBusyWaitsAndRelaunchesOnceWhenIdle) {
    ManualReviews own;
    ManualReview review;
    review.iid = 9;
    own.start(review, model_->projectScope());
    // An inProgress entry alone makes the bot busy; no tick is running in this row, whatever the
    // trigger says.
    const auto job = BotState::parse(R"({"inProgress":{"9":{"iid":9,"trigger":"tick"}}})");
    struct Case {
        const char* name;
        std::function<void(bool)> busy;
    };
    const std::vector<Case> cases = {
        {"a tick", [&](bool on) { access->setTickRunning(on); }},
        {"an own review", [&](bool on) { access->setReviews(on ? own : ManualReviews{}); }},
        {"a job of the bot", [&](bool on) { access->setState(on ? job : std::nullopt); }},
    };
    for (const auto& c : cases) {
        windowShows.clear();
        windowCloses = relaunches = 0;
        c.busy(true);
        ASSERT_TRUE(model_->botBusy()) << c.name;
        EXPECT_TRUE(postpone()) << c.name;
        EXPECT_EQ(updater->postponedVersion(), std::nullopt) << c.name << ": the note comes after the answer";
        testing::spin();
        EXPECT_EQ(updater->postponedVersion(), std::optional<std::string>("1.5.0")) << c.name;
        EXPECT_EQ(windowShows, std::vector<bool>{true}) << c.name << ": shown, activating";
        // Other changes while busy change nothing.
        access->setAgentLoaded(false);
        access->setAgentLoaded(true);
        EXPECT_EQ(relaunches, 0) << c.name;

        c.busy(false);
        // No spin comes before this check: the relaunch callback runs directly within the change
        // that makes the bot idle.
        EXPECT_EQ(relaunches, 1) << c.name;
        EXPECT_EQ(updater->postponedVersion(), std::nullopt) << c.name;
        EXPECT_EQ(windowCloses, 1) << c.name;
        EXPECT_FALSE(updater->waitingForBot()) << c.name;
        // Only once.
        c.busy(true);
        // A second busy and idle round shows that the callback was dropped after its first run.
        c.busy(false);
        testing::spin();
        EXPECT_EQ(relaunches, 1) << c.name;
    }
}

TEST_F(UpdaterRelaunch, AnAbortClearsNoteAndWindowAndALaterIdleDoesNotRelaunch) {
    setBusy(true);
    ASSERT_TRUE(postpone());
    testing::spin();
    // The abort needs a visible note to clear; without this check the next expectations could pass
    // on nothing.
    ASSERT_TRUE(updater->postponedVersion());
    updater->didAbort(QStringLiteral("Stahování selhalo"));
    EXPECT_EQ(updater->postponedVersion(), std::nullopt);
    EXPECT_EQ(windowCloses, 1);
    setBusy(false);
    testing::spin();
    EXPECT_EQ(relaunches, 0);
}

// Covers the gap between the true answer and the queued note. Whatever ends the wait in that gap
// must also cancel the note, or a window would open for an update that is no longer waiting.
TEST_F(UpdaterRelaunch, WhatHappensBeforeTheNoteIsShownWins) {
    struct Case {
        const char* name;
        std::function<void()> between;
        // Going idle still relaunches once, just without a window; an abort gives 0.
        int relaunches;
    };
    const std::vector<Case> cases = {
        {"idle at once", [&] { setBusy(false); }, 1},
        {"aborted at once", [&] { updater->didAbort({}); }, 0},
    };
    for (const auto& c : cases) {
        relaunches = windowCloses = 0;
        windowShows.clear();
        setBusy(true);
        ASSERT_TRUE(postpone()) << c.name;
        c.between();
        testing::spin();
        EXPECT_EQ(relaunches, c.relaunches) << c.name;
        EXPECT_EQ(updater->postponedVersion(), std::nullopt) << c.name << ": no note left behind";
        EXPECT_TRUE(windowShows.empty()) << c.name;
        // The abort row leaves the tick running, so it is switched off here and no row hands a
        // busy bot to the next.
        setBusy(false);
    }
}

// Both postponements happen before the event loop runs, so neither the first callback nor its note
// for 1.5.0 may survive the second.
TEST_F(UpdaterRelaunch, ANewPostponementReplacesTheWatch) {
    setBusy(true);
    // A counter separate from relaunches, to tell which of the two callbacks ran.
    int first = 0;
    UpdateItem item;
    item.displayVersion = QStringLiteral("1.5.0");
    ASSERT_TRUE(updater->shouldPostponeRelaunch(item, [&] { ++first; }));
    ASSERT_TRUE(postpone("1.6.0"));
    testing::spin();
    EXPECT_EQ(updater->postponedVersion(), std::optional<std::string>("1.6.0"));
    setBusy(false);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdaterRelaunch, CanCheckAndTheDebugNoteAreSignalled) {
    int changes = 0;
    QObject::connect(updater, &Updater::changed, [&] { ++changes; });
    updater->setCanCheck(true);
    updater->setCanCheck(true);
    updater->setPostponedVersion("");
    EXPECT_TRUE(updater->canCheck());
    EXPECT_EQ(updater->postponedVersion(), std::optional<std::string>(""));
    // Three setter calls but two signals: the repeated setCanCheck(true) alters nothing and stays
    // silent, while going from no version to an empty one counts as a change.
    EXPECT_EQ(changes, 2);
    // Without an engine a check does nothing.
    updater->checkForUpdates();
}

} // namespace
} // namespace tessaline
