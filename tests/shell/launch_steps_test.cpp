// The launch steps and the debug variables of the real application object,
// driving a model over the stand-in bot in a temporary home.
#include "model_fixture.h"

#include "model/updater.h"
#include "shell/auxiliary_window.h"
#include "shell/popover_window.h"
#include "shell/tessaline_app.h"
#include "shell/window_contents.h"
#include "views/kit/fields.h"
#include "views/window_host.h"
#include "views/kit/appearance.h"
#include "views/popover/menu_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaline::testing {
namespace {

using AuxiliaryWindow::Identifier;

// Runs the application object over a model made by the fixture. The model has to outlive both the
// application and the windows' views, which sets the order in which things are taken down.
class LaunchStepsTest : public ModelTest {
protected:
    void TearDown() override {
        app_.reset();
        // The windows' views belong to this test's model.
        AuxiliaryWindow::discardAll();
    }

    // Sets the stored onboarding flag first, so that the model and the application both start with
    // it, then makes the two and runs the launch steps. It returns without waiting for background
    // work, so a test can look at what launching did by itself before it settles.
    TessalineApp& launch(std::map<std::string, std::string> environment, bool onboardingDone = true) {
        if (onboardingDone) defaults_->setValue("onboardingDone", true);
        makeModel();
        TessalineApp::Launching launching;
        launching.programPath = "/usr/bin/tessaline";
        launching.environment = std::move(environment);
        launching.defaults = defaults_;
        // Only counts, so the test process lives on after a quit and a test can check that it
        // happened exactly once.
        launching.exit = [this] { ++exits_; };
        // Answers at once, so no modal dialog waits for a click that never comes.
        launching.askStop = [this](const StopDialog::Content& content) {
            asked_.push_back(content);
            return StopDialog::Choice::cancel;
        };
        app_ = std::make_unique<TessalineApp>(*model_, std::move(launching));
        app_->finishLaunching();
        return *app_;
    }

    std::unique_ptr<TessalineApp> app_;
    int exits_ = 0;
    std::vector<StopDialog::Content> asked_;
};

TEST_F(LaunchStepsTest, WithoutOnboardingDoneTheOnboardingWindowOpensAndTheBotIsLeftAlone) {
    launch({}, false);
    settle();
    EXPECT_TRUE(AuxiliaryWindow::isOpen(Identifier::onboarding));
    EXPECT_EQ(AuxiliaryWindow::window(Identifier::onboarding)->windowTitle(),
              QStringLiteral("Tessaline: kontrola prostředí"));
    EXPECT_TRUE(AuxiliaryWindow::window(Identifier::onboarding)->findChild<QWidget*>(QStringLiteral("onboardingView")))
        << "the onboarding window shows its checklist";
    EXPECT_TRUE(launchctlCalls_.empty()) << "startBotWithApp does nothing before the set-up is done";
}

TEST_F(LaunchStepsTest, WithOnboardingDoneNoOnboardingWindowAndNoDebugWindow) {
    launch({});
    settle();
    EXPECT_FALSE(AuxiliaryWindow::isOpen(Identifier::onboarding));
    for (auto identifier : {Identifier::menuDebug, Identifier::settingsDebug, Identifier::updatePending})
        EXPECT_FALSE(AuxiliaryWindow::isOpen(identifier)) << AuxiliaryWindow::rawValue(identifier);
    // With no debug variable set there is no task to wait for, so this holds from the start.
    EXPECT_TRUE(app_->debugTasksDone());
}

TEST_F(LaunchStepsTest, EachDebugWindowRowOpensItsWindow) {
    struct Case {
        const char* variable;
        const char* value;
        std::optional<Identifier> opens;
        const char* title;
    };
    const Case cases[] = {
        {"TESSA_APP_DEBUG_WINDOW", "1", Identifier::menuDebug, "Tessaline: popover"},
        {"TESSA_APP_DEBUG_WINDOW", "01", std::nullopt, ""},
        {"TESSA_APP_DEBUG_WINDOW", "true", std::nullopt, ""},
        {"TESSA_APP_DEBUG_SETTINGS", "models", Identifier::settingsDebug, "Tessaline: nastavení"},
        {"TESSA_APP_DEBUG_SETTINGS", "Models", std::nullopt, ""},
        {"TESSA_APP_DEBUG_POSTPONED_UPDATE", "", Identifier::updatePending, "Tessaline: aktualizace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // The windows and the model of the row before are taken down in the same order as in
        // TearDown, so each row starts with an empty registry and a new model.
        app_.reset();
        AuxiliaryWindow::discardAll();
        model_.reset();
        launch({{c.variable, c.value}});
        for (auto identifier : {Identifier::updatePending, Identifier::menuDebug, Identifier::settingsDebug}) {
            // An empty optional equals no identifier, so a row that opens nothing expects these
            // three windows closed, and any other row expects exactly its own to be open.
            EXPECT_EQ(AuxiliaryWindow::isOpen(identifier), c.opens == identifier) << AuxiliaryWindow::rawValue(identifier);
        }
        if (c.opens) {
            QWidget* window = AuxiliaryWindow::window(*c.opens);
            EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
            EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating)) << "ordered front only";
            if (*c.opens == Identifier::settingsDebug) {
                EXPECT_EQ(window->size(), QSize(680, 720));
                EXPECT_EQ(window->minimumSize(), QSize(640, 480));
            }
        }
        settle();
    }
    // The model of the last row is still alive here, and that row set the version to an empty
    // string.
    EXPECT_EQ(Updater::forModel(*model_).postponedVersion(), std::optional<std::string>(""))
        << "an empty version still counts";
}

TEST_F(LaunchStepsTest, DebugReviewsStartInOrderAfterTheFirstStatusReport) {
    auto& app = launch({{"TESSA_APP_DEBUG_REVIEW", " 101 , ,x, 102"}});
    // The reviews wait for the status report, which cannot have been handled yet when launch
    // returns.
    EXPECT_TRUE(model_->reviews().all.empty()) << "nothing starts while launching";
    ASSERT_TRUE(waitUntil([&] { return app.debugTasksDone(); }));
    EXPECT_TRUE(model_->report().has_value()) << "the first status report has arrived";
    const auto& reviews = model_->reviews().all;
    // Of the parts 101, blank, x and 102 only the two numbers become reviews, in the order
    // written.
    ASSERT_EQ(reviews.size(), 2u);
    EXPECT_EQ(reviews[0].iid, 101);
    EXPECT_EQ(reviews[1].iid, 102);
    EXPECT_EQ(reviews[0].project, std::nullopt) << "the default project";
    ASSERT_TRUE(waitUntil([&] { return countCalls({"review", "101"}) == 1 && countCalls({"review", "102"}) == 1; }));
    // The status report was asked before either review.
    const auto calls = botCalls();
    // The size of the list stands for "not found", so each index keeps the first match only. If no
    // status call was made, status stays at the size and the comparison below fails.
    std::size_t status = calls.size(), review = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (status == calls.size() && !calls[i].empty() && calls[i][0] == "status") status = i;
        if (review == calls.size() && !calls[i].empty() && calls[i][0] == "review") review = i;
    }
    EXPECT_LT(status, review);
    // The reviews are left to finish, so the teardown does not begin in the middle of a run.
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
}

TEST_F(LaunchStepsTest, DebugDetailOpensTheDetailWindowAfterTheReport) {
    auto& app = launch({{"TESSA_APP_DEBUG_DETAIL", "101"}});
    ASSERT_TRUE(waitUntil([&] { return app.debugTasksDone(); }));
    ASSERT_TRUE(model_->detail().has_value());
    // A key without a project is enough: the number alone names the merge request.
    EXPECT_EQ(model_->detail()->ref.iid, 101);
    settle();
}

TEST_F(LaunchStepsTest, UnparsableDebugDetailDoesNothing) {
    auto& app = launch({{"TESSA_APP_DEBUG_DETAIL", "abc!"}});
    // No wait is needed: a key that does not parse leaves no task behind, whereas a valid one
    // stays open until the report has come.
    EXPECT_TRUE(app.debugTasksDone());
    settle();
    EXPECT_FALSE(model_->detail().has_value());
}

TEST_F(LaunchStepsTest, WithoutATrayThePopoverContentShowsInAWindowWhoseClosingQuits) {
    auto& app = launch({});
    EXPECT_EQ(app.presentation(), TessalineApp::Presentation::waiting) << "a tray host gets a moment";
    // The window comes only after the wait for a tray has run out, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return app.presentation() == TessalineApp::Presentation::window; }, 20));
    QWidget* window = app.standInWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessaline"));
    EXPECT_TRUE(window->isVisible());
    settle();
    // The content reaches its height in steps, and the window is sized and placed again as it
    // does; the checks below need the final geometry.
    spin(300);
    // Wholly on its screen and centred there for the size its content came to.
    ASSERT_NE(window->screen(), nullptr);
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    // One pixel of play, because the centre of an even and an odd height cannot fall on the same
    // row.
    EXPECT_NEAR(window->frameGeometry().center().y(), available.center().y(), 1);
    EXPECT_EQ(window->height(), window->sizeHint().height()) << "as tall as its content";
    // The content plans for the screen's height less the window's frame.
    auto* menu = window->findChild<MenuView*>();
    ASSERT_NE(menu, nullptr);
    // The frame's share is the outer height less the inner one. If 1080 are available and the
    // frame adds 30, the content plans for 1050; planning for 1080 would push the window off the
    // screen.
    EXPECT_EQ(menu->screenHeight(), available.height() - (window->frameGeometry().height() - window->height()));
    QDir().mkpath(QStringLiteral(TESSA_SHELL_PICTURES_DIR));
    window->grab().save(QStringLiteral(TESSA_SHELL_PICTURES_DIR "/stand_in_window.png"));
    AppearanceMonitor::instance().force(Appearance::dark);
    spin(100);
    window->grab().save(QStringLiteral(TESSA_SHELL_PICTURES_DIR "/stand_in_window_dark.png"));
    // The monitor is one instance for the whole process, so a forced dark look would carry over
    // into later tests.
    AppearanceMonitor::instance().force(Appearance::light);
    // The agent plist does not run this bot: the model answers at once.
    window->close();
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(app.quitHandshake().finished());
}

TEST_F(LaunchStepsTest, QuittingFromAnywhereGoesThroughTheModel) {
    auto& app = launch({});
    settle();
    // QCoreApplication::quit() (a quit button calling it) delivers this event,
    // which is turned into a request.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    // The event is only turned into a request, so the exit is waited for rather than expected
    // right after sending.
    ASSERT_TRUE(waitUntil([&] { return exits_ == 1; }, 20));
    EXPECT_TRUE(app.quitHandshake().finished());
    app.requestQuit();
    // A request after the handshake has finished must not exit a second time, so the count stays
    // at 1.
    EXPECT_EQ(exits_, 1);
}

// However the popover goes, it comes back with an empty search: the search
// belongs to one opening.
TEST_F(LaunchStepsTest, ThePopoverEmptiesItsSearchWheneverItGoes) {
    launch({});
    settle();
    // The cast is not checked at run time: it relies on the installed contents making a MenuView
    // for the menu.
    auto* menu = static_cast<MenuView*>(WindowContents::installed().menu(*model_, WindowHost::none()));
    PopoverWindow popover(menu);
    // A small square near the top right corner, where a tray icon could be, so the popover has an
    // anchor without a tray.
    const QRect anchor(QGuiApplication::primaryScreen()->availableGeometry().right() - 60, 0, 24, 24);
    QWidget other;
    other.setWindowTitle(QStringLiteral("!42 Oprava"));
    struct Way {
        const char* name;
        std::function<void()> go;
    };
    const Way ways[] = {
        {"another window takes the focus (a search result's detail window)",
         [&] {
             other.show();
             other.activateWindow();
             // A failed ASSERT leaves only this lambda, not the test. The failure is still
             // recorded, and the loop goes on to check that the popover went.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
        {"the icon's click", [&] { popover.toggleAt(anchor); }},
        {"Escape outside the search field",
         [&] {
             // The focus is moved out of the search field first, because there Escape would be
             // used up by emptying the field.
             popover.setFocus();
             QTest::keyClick(&popover, Qt::Key_Escape);
         }},
        {"the settings window opening", [&] { popover.dismiss(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        other.hide();
        // Starts each way from an empty search, so text left by the way before cannot mix with
        // what is typed now.
        menu->setSearchText(QString());
        popover.openAt(anchor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
        // The keys go to the inner editor, as real typing does, so the text has to pass through
        // the field to reach the view.
        menu->searchField()->editor()->setFocus();
        QTest::keyClicks(menu->searchField()->editor(), "zzz");
        // Shows that the search was really in use; without this the empty checks below could pass
        // with nothing ever typed.
        ASSERT_EQ(menu->searchText(), QStringLiteral("zzz"));
        way.go();
        ASSERT_TRUE(waitUntil([&] { return !popover.isVisible(); }, 5));
        settle();
        EXPECT_EQ(menu->searchField()->text(), QString());
        // The field's text and the view's own search text are checked apart, since clearing one
        // need not clear the other.
        EXPECT_EQ(menu->searchText(), QString());
        popover.openAt(anchor);
        settle();
        EXPECT_EQ(menu->searchField()->text(), QString()) << "the search does not come back";
        popover.dismiss();
    }
    // The field's own Escape steps stay: the first empties it, the popover stays open.
    popover.openAt(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
    menu->searchField()->editor()->setFocus();
    QTest::keyClicks(menu->searchField()->editor(), "zzz");
    QTest::keyClick(menu->searchField()->editor(), Qt::Key_Escape);
    EXPECT_EQ(menu->searchField()->text(), QString());
    // Unlike the third way above, the focus is in the field here, so this first Escape is spent on
    // the text.
    EXPECT_TRUE(popover.isVisible());
    popover.dismiss();
}

} // namespace
} // namespace tessaline::testing
