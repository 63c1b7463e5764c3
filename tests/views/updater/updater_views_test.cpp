// The updater's views: the update-pending window, the note in the popover's
// header, the controls in a build without a feed, the copy button, and the
// engine's dialogs, each drawn light and dark for people to look at.
#include "popover/popover_fixture.h"

#include "model/updater.h"
#include "views/kit/theme.h"
#include "views/popover/footer_section.h"
#include "views/popover/top_sections.h"
#include "views/settings/application_tab.h"
#include "views/settings/settings_window.h"
#include "views/updater/update_controls.h"
#include "views/updater/update_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

namespace tessaline::testing {
namespace {

// Draws the widget at its own preferred size in both appearances, saves each image under the name
// with "-light" or "-dark", and fails if nothing stands out from the ground. The widget stays
// resized afterwards.
void pictures(QWidget& widget, const QString& name) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // The ground is resolved for the same appearance as the drawing. With a light ground under
        // a dark drawing, bare areas would count as ink and the check below would prove nothing.
        const QImage image = render(widget, appearance, {}, Theme::background().resolve(appearance));
        savePicture(image, name + (appearance == Appearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        // The text is drawn: some pixel is far from the ground.
        bool inked = false;
        // Every second pixel in each direction is enough to hit text, and the loops stop at the
        // first hit. A channel has to differ by more than 100, so faint fills and lines do not
        // count.
        const QColor ground = Theme::background().resolve(appearance);
        for (int y = 0; y < image.height() && !inked; y += 2)
            for (int x = 0; x < image.width() && !inked; x += 2)
                inked = distance(image.pixelColor(x, y), ground) > 100;
        EXPECT_TRUE(inked) << name.toStdString();
    }
}

class UpdaterViews : public PopoverTest {
protected:
    Updater& updater() { return Updater::forModel(*model_); }
    // A review of !42 that the bot runs, so the note names it.
    void botReviews42() {
        // The state replaces what the model knew, with one review in progress. The tests rely on
        // its number, 42, appearing in the note as !42.
        setStateJSON(R"({"inProgress":{"42":{"iid":42,"title":"Nový export","author":"jana",
                         "trigger":"tick","stage":"pass1","startedAt":"2026-01-01T10:00:00Z"}}})");
    }
};

TEST_F(UpdaterViews, UpdatePendingWindowNamesTheReviewsAndOKOnlyClosesIt) {
    build();
    botReviews42();
    updater().setPostponedVersion("1.5.0");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new UpdatePendingView(*model_, updater());
    layout->addWidget(view);
    window.show();
    // Lets the event loop run, so that the layout has settled before sizes are read.
    spin(20);
    EXPECT_EQ(view->QWidget::width(), 380);
    // Wrapped text needs more height in a narrow view, so the height is compared with what the
    // layout asks for at exactly 380.
    EXPECT_GE(view->height(), view->layout()->totalHeightForWidth(380)) << "every line shows";
    EXPECT_EQ(view->note()->text(), "Aktualizace 1.5.0 se nainstaluje po dokončení review !42");
    EXPECT_TRUE(view->note()->isVisible());
    pictures(*view, QStringLiteral("update_pending"));
    // The bot finishes that review: the note follows.
    setStateJSON("{}");
    // With no review in the state there is no number to name, so the note falls back to the bot's
    // tick. The postponed version stays the same.
    spin(20);
    EXPECT_EQ(view->note()->text(), "Aktualizace 1.5.0 se nainstaluje po dokončení ticku bota");

    EXPECT_EQ(view->okButton()->text(), "OK");
    window.activateWindow();
    // Return reaches the button only in an active window, so the test stops here if the window
    // does not become active within five seconds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()) << "Return is OK, which closes the window";
    EXPECT_EQ(updater().postponedVersion(), std::optional<std::string>("1.5.0")) << "the installation keeps waiting";
}

TEST_F(UpdaterViews, HeaderNoteShowsOnlyWhileAnUpdateWaits) {
    build();
    // Measured before the updater's views are put in, as the base for both later comparisons:
    // equal while nothing waits, larger once the note shows.
    const int plainHeight = menu_->header()->sizeHint().height();
    auto* note = new PostponedUpdateNote(*model_, updater());
    auto* screenNote = new PostponedUpdateNote(*model_, updater());
    auto* updateNow = new UpdateNowButton(updater());
    auto* check = new CheckForUpdatesAction(updater(), menu_.get());
    menu_->setUpdaterViews(note, screenNote, updateNow, check);
    // The views have been handed over but no version is postponed yet, so the note must stay
    // hidden.
    redraw();
    EXPECT_FALSE(note->isVisibleTo(menu_.get()));
    EXPECT_EQ(menu_->header()->sizeHint().height(), plainHeight) << "no room taken while nothing waits";

    botReviews42();
    updater().setPostponedVersion("1.5.0");
    picture("postponed_update");
    EXPECT_TRUE(note->isVisibleTo(menu_.get()));
    EXPECT_EQ(note->text(), "Aktualizace 1.5.0 se nainstaluje po dokončení review !42");
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note has its full height";
    // A header that is too low would squeeze its rows without any error, so its real height is
    // checked against what its width calls for.
    EXPECT_GE(menu_->header()->height(), menu_->header()->heightForWidth(menu_->header()->width()))
        << "nothing in the header is squeezed";
    EXPECT_EQ(kitFontPixels(note->font()), 12);
    EXPECT_GT(menu_->header()->sizeHint().height(), plainHeight);
    // It is drawn in the brand's ink.
    const QImage image = render(*note, Appearance::light);
    bool brand = false;
    // Smoothed glyph edges blend with the ground, so a pixel counts as ink when no channel is 40
    // or more away. One such pixel is enough.
    const QColor ink = Theme::brandInk().resolve(Appearance::light);
    for (int y = 0; y < image.height() && !brand; ++y)
        for (int x = 0; x < image.width() && !brand; ++x) brand = distance(image.pixelColor(x, y), ink) < 40;
    EXPECT_TRUE(brand);

    // The menu of further actions ends with the check.
    QMenu* menu = menu_->footer()->moreActions()->rebuild();
    EXPECT_EQ(menu->actions().last(), check);
    EXPECT_EQ(check->text(), "Zkontrolovat aktualizace…");

    // Aborting drops the postponed version. The review of !42 is still in the state, so this shows
    // that the note depends on the waiting update and not on a running review.
    updater().didAbort({});
    redraw();
    EXPECT_FALSE(note->isVisibleTo(menu_.get()));
}

TEST_F(UpdaterViews, ControlsFollowWhetherACheckCanStartWithTheBuildsHelp) {
    build();
    CheckForUpdatesButton check(updater());
    UpdateNowButton now(updater());
    CheckForUpdatesAction action(updater());
    const QString help = QString::fromStdString(Updater::controlHelp());
    // The exact wording is fixed only for a build in which the updater is unavailable. In other
    // builds the controls merely have to agree with whatever help the updater gives.
    if (!Updater::isAvailable()) {
        EXPECT_EQ(help, "Jen ve vydané verzi");
    }
    // The same three controls live through off, on and off again, so they have to follow the
    // change in both directions and not just read the value when they are built. The help text
    // stays the same in either state.
    for (bool canCheck : {false, true, false}) {
        updater().setCanCheck(canCheck);
        EXPECT_EQ(check.isEnabled(), canCheck);
        EXPECT_EQ(now.isEnabled(), canCheck);
        EXPECT_EQ(action.isEnabled(), canCheck);
        EXPECT_EQ(check.accessibleDescription(), help);
        EXPECT_EQ(action.toolTip(), help);
    }
    EXPECT_EQ(check.text(), "Zkontrolovat aktualizace…");
    EXPECT_EQ(now.text(), "Aktualizovat");
    EXPECT_EQ(now.kind(), ThemeButton::Kind::primary);
}

TEST_F(UpdaterViews, CopyButtonCopiesTheLinkAndSaysSoUntilRebuilt) {
    const std::string link = "https://updates.example.cz/tessaline/tessaline-linux-x86_64.tar.gz";
    // With a link, the description read aloud is the link itself. The second argument is the help
    // used when there is no link, so it can be empty here.
    CopyDownloadLinkButton button(link, "");
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.text(), "Zkopírovat odkaz ke stažení");
    EXPECT_EQ(button.accessibleDescription(), QString::fromStdString(link));
    button.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(link));
    EXPECT_EQ(button.text(), "Odkaz zkopírován");
    // The confirmation belongs to the clicked button alone. A second one made from the same link
    // shows the first wording again, although the clipboard already holds the link.
    EXPECT_EQ(CopyDownloadLinkButton(link, "").text(), "Zkopírovat odkaz ke stažení") << "a new view starts afresh";

    // Without a link there is nothing to copy, so the button is disabled and its description gives
    // the reason instead.
    CopyDownloadLinkButton none(std::nullopt, "Jen ve vydané verzi");
    EXPECT_FALSE(none.isEnabled());
    EXPECT_EQ(none.accessibleDescription(), "Jen ve vydané verzi");
}

TEST_F(UpdaterViews, TheApplicationTabHoldsBothUpdateButtons) {
    build();
    SettingsWindow window(*model_, nullptr, SettingsTab::app);
    window.show();
    spin(50);
    ApplicationTab* tab = window.applicationTab();
    // The pointers are checked with ASSERT because the lines below call through them.
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->copyLinkButton());
    ASSERT_TRUE(tab->checkForUpdatesButton());
    EXPECT_TRUE(tab->copyLinkButton()->isSmall());
    EXPECT_TRUE(tab->checkForUpdatesButton()->isSmall());
    EXPECT_EQ(tab->copyLinkButton()->kind(), ThemeButton::Kind::secondary);
    // Side by side, copy first.
    EXPECT_LT(tab->copyLinkButton()->mapTo(tab, QPoint()).x(), tab->checkForUpdatesButton()->mapTo(tab, QPoint()).x());
    // Whether a link exists and whether a check can start differ between builds, so the buttons
    // are compared with the updater's own answers and not with fixed values.
    EXPECT_EQ(tab->copyLinkButton()->isEnabled(), Updater::downloadLink().has_value());
    EXPECT_EQ(tab->checkForUpdatesButton()->isEnabled(), updater().canCheck());
}

// The engine's dialogs, driven as the engine drives them.
class UpdateDialogsTest : public ::testing::Test {
protected:
    UpdateItem item() {
        UpdateItem release;
        release.version = QStringLiteral("1.5.0");
        release.displayVersion = QStringLiteral("1.5.0");
        return release;
    }
    QUrl link{QStringLiteral("https://updates.example.cz/tessaline/tessaline-linux-x86_64.tar.gz")};
    UpdateDialogs dialogs{"1.4.2"};
    // Collects the answers in the order they come, so a test can tell no answer, one answer and a
    // repeated answer apart.
    std::vector<UpdateChoice> replies;
    // The returned callback writes into this fixture, so it may only be called while the fixture
    // exists.
    std::function<void(UpdateChoice)> record() {
        return [this](UpdateChoice choice) { replies.push_back(choice); };
    }
};

TEST_F(UpdateDialogsTest, PicturesOfEveryDialog) {
    struct Shot {
        const char* name;
        std::function<void()> show;
    };
    // One dialogs object shows all of these in turn, so each step also tests the change from the
    // one before. The two offers differ in the flag that says whether this install can be updated
    // in place.
    const std::vector<Shot> shots = {
        {"update_dialog_found", [&] { dialogs.showUpdateFound(item(), true, link, record()); }},
        {"update_dialog_found_link", [&] { dialogs.showUpdateFound(item(), false, link, record()); }},
        {"update_dialog_downloading", [&] { dialogs.showDownloadProgress(12'345'678, 31'000'000); }},
        {"update_dialog_installing", [&] { dialogs.showInstalling(); }},
        {"update_dialog_up_to_date", [&] { dialogs.showUpToDate(QStringLiteral("1.4.2")); }},
        {"update_dialog_failed",
         [&] { dialogs.showFailure(QStringLiteral("Podpis stažené verze nesedí s klíčem aplikace.")); }},
    };
    for (const auto& shot : shots) {
        shot.show();
        spin(10);
        ASSERT_TRUE(dialogs.isShown()) << shot.name;
        EXPECT_EQ(dialogs.window()->windowTitle(), "Tessaline: aktualizace");
        EXPECT_EQ(dialogs.view()->QWidget::width(), 540);
        // A label longer than its button would be cut, so each button has to be at least as wide
        // as its hint.
        for (auto* button : dialogs.view()->findChildren<ThemeButton*>())
            EXPECT_GE(button->QWidget::width(), button->sizeHint().width()) << shot.name << ": never cut";
        pictures(*dialogs.view(), QString::fromUtf8(shot.name));
    }
    // Both offers were given a callback and were then replaced unanswered. Moving on to another
    // dialog must not count as a choice.
    EXPECT_TRUE(replies.empty());
}

TEST_F(UpdateDialogsTest, EachAnswerRepliesOnceAndClosesTheWindow) {
    using Button = UpdateDialogPlan::Button;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<UpdateChoice> replies;
    };
    // Closing the window counts as "later". When the engine itself dismisses the dialog or goes on
    // to the download, the user chose nothing, so no reply is expected.
    const std::vector<Case> cases = {
        {"install", [&] { dialogs.view()->button(Button::install)->click(); }, {UpdateChoice::install}},
        {"Return installs",
         [&] {
             EXPECT_TRUE(QTest::qWaitForWindowActive(dialogs.window(), 5000));
             QTest::keyClick(dialogs.window(), Qt::Key_Return);
         },
         {UpdateChoice::install}},
        {"later", [&] { dialogs.view()->button(Button::later)->click(); }, {UpdateChoice::later}},
        {"skip", [&] { dialogs.view()->button(Button::skip)->click(); }, {UpdateChoice::skipThisVersion}},
        {"closing the window", [&] { dialogs.window()->close(); }, {UpdateChoice::later}},
        {"the engine dismisses", [&] { dialogs.dismiss(); }, {}},
        {"the engine moves on", [&] { dialogs.showDownloadProgress(0, 0); }, {}},
    };
    for (const auto& c : cases) {
        replies.clear();
        // Each case starts with a fresh offer and an empty list, so an earlier answer cannot leak
        // into it.
        dialogs.showUpdateFound(item(), true, link, record());
        c.act();
        EXPECT_EQ(replies, c.replies) << c.name;
        // A closed window is expected only after an answer. In the last case the window stays open
        // with the download's progress.
        if (!replies.empty()) {
            EXPECT_FALSE(dialogs.isShown()) << c.name;
        }
        // Nothing answers twice.
        dialogs.window()->close();
        // The window has now been closed once more. An offer that was already answered or
        // withdrawn must not add a "later" to the list.
        EXPECT_EQ(replies, c.replies) << c.name;
    }
}

TEST_F(UpdateDialogsTest, AnInstallThatIsNotUpdatedInPlaceOffersTheLinkOnly) {
    using Button = UpdateDialogPlan::Button;
    dialogs.showUpdateFound(item(), false, link, record());
    // The button is absent rather than disabled, so looking it up gives null.
    EXPECT_EQ(dialogs.view()->button(Button::install), nullptr);
    ThemeButton* copy = dialogs.view()->button(Button::copyLink);
    ASSERT_TRUE(copy);
    // Copying is a side action: the label confirms it, while the offer stays open and still waits
    // for its answer.
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link.toString());
    EXPECT_EQ(copy->text(), "Odkaz zkopírován");
    EXPECT_TRUE(replies.empty()) << "copying answers nothing";
    EXPECT_TRUE(dialogs.isShown());
}

TEST_F(UpdateDialogsTest, AHiddenDownloadStaysHiddenUntilTheNextStep) {
    dialogs.showDownloadProgress(1'000'000, 10'000'000);
    ASSERT_TRUE(dialogs.isShown());
    dialogs.view()->button(UpdateDialogPlan::Button::hide)->click();
    EXPECT_FALSE(dialogs.isShown());
    // Hiding lasts through further progress: the view's plan is updated, but the window does not
    // come back.
    dialogs.showDownloadProgress(5'000'000, 10'000'000);
    EXPECT_FALSE(dialogs.isShown());
    // Sizes count a million bytes as one MB, so 5'000'000 reads 5,0, with a decimal comma and a
    // no-break space before the unit.
    EXPECT_EQ(dialogs.view()->plan().note, "Staženo 5,0\u00a0MB z 10,0\u00a0MB") << "kept up to date anyway";
    // The same hidden window has to come back here, since the user would otherwise wait for a
    // download that has already stopped.
    dialogs.showFailure(QStringLiteral("Stahování se přerušilo."));
    EXPECT_TRUE(dialogs.isShown()) << "a failure always shows";
    EXPECT_EQ(dialogs.view()->plan().text, "Stahování se přerušilo.");
}

} // namespace
} // namespace tessaline::testing
