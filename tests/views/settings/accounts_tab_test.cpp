// The Účty tab of the settings window against the stand-in bot in a temporary
// home: an account added with a pasted token and removed again, a removal that
// takes projects along and one cancelled, a refused token that the failure line
// masks, and pictures of the tab in light and dark.
#include "config_write_fixture.h"

#include "views/detail/detail_support.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/fields.h"
#include "views/kit/text_block.h"
#include "views/kit/outside_text.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/theme_button.h"
#include "views/settings/accounts_tab.h"
#include "views/settings/page_controls.h"
#include "views/settings/settings_window.h"
#include "views_test_support.h"

#include "core/visual_order.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

namespace tessaline::testing {
namespace {

// A made-up token that the tests later search for in everything under the home. It must stay out
// of the configs and scenarios written here, or those searches would find the test's own input.
const std::string secret = "ghp_Secret42xyz";

// Both projects belong to "work", so removing that account has to ask first. An account added on
// top of this config starts with no projects and takes the path without a question.
const std::string workConfig =
    R"({"gitlab":{"host":"gitlab.example.com"},)"
    R"("accounts":[{"id":"work","forge":"gitlab","host":"gitlab.example.com","user":"jana","tokenSource":"glab"}],)"
    R"("projects":[{"path":"group/app","account":"work"},{"path":"group/lib","account":"work"}]})";

// Runs a real settings window on the fixture's model. A test calls setScenario() first if it needs
// special answers, then open(), and only then touches window_ or tab_, which are null until open()
// has filled them.
class AccountsTabTest : public ConfigWriteTest {
protected:
    // The window was built on *model_, so it is destroyed while the fixture still holds the model.
    // tab_ came from this window and must not be used after this point.
    void TearDown() override { window_.reset(); }

    // Call it before open(), as the tests here do: open() already waits for a first report, and
    // the scenario file has to be in place by then.
    void setScenario(const std::string& json) { writeFile(scenarioPath(), json); }

    // The order matters: the config is on disk before the model is made, and the model has settled
    // before the window is built on it. The function returns void because the ASSERT macros need
    // that in the function they stand in.
    void open(const std::string& config) {
        writeFile(configPath(), config);
        makeModel();
        settle();
        window_ = std::make_unique<SettingsWindow>(*model_, nullptr, SettingsTab::accounts);
        window_->show();
        tab_ = qobject_cast<AccountsTab*>(window_->page(SettingsTab::accounts));
        ASSERT_TRUE(tab_);
        // A report alone is not enough, since a load may still be under way while one is present.
        // Waiting for both conditions means the rows no longer change under the test.
        ASSERT_TRUE(waitUntil([&] { return tab_->draft().report() && !tab_->draft().loading(); }));
        spin();
    }

    // Types into a field as the user would.
    static void type(ThemeTextField* field, const QString& text) {
        // Key events edit the field as a keyboard does, so QLineEdit emits textEdited, which
        // setText() would not. With everything selected, one Backspace clears the old value;
        // typing "octo" then replaces the content instead of adding to it.
        field->editor()->setFocus();
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        QTest::keyClicks(field->editor(), text);
    }

    // Reads the ids from the rows on display, not from the draft, so a draft that changed without
    // the tab following it shows up as a difference. The order is that of the rows, and the tests
    // compare it too.
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (AccountRow* row : tab_->accountRows()) ids.push_back(row->plan().id);
        return ids;
    }

    // Everything the stand-in wrote under the home, as one text.
    std::string everyFile() const {
        // Walks all subdirectories and joins the raw bytes, skipping a file that gives no bytes.
        // The result serves for searching only, as nothing marks where one file ends and the next
        // begins.
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home()))
            if (entry.is_regular_file())
                if (auto text = bytes(entry.path().string())) all += *text;
        return all;
    }

    std::unique_ptr<SettingsWindow> window_;
    // Borrowed from window_ and set by open(); it is not deleted here.
    AccountsTab* tab_ = nullptr;
};

// Follows one account through its whole life: typed and pasted input, the busy state, the call to
// the bot, the token file, and the removal. Later steps rely on earlier ones, such as the row with
// id "github" that the add creates.
TEST_F(AccountsTabTest, AnAccountAddedWithAPastedTokenAndRemovedAgain) {
    open(workConfig);
    EXPECT_EQ(shownIds(), std::vector<std::string>{"work"});
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Účty"));
    AddAccountCard& card = *tab_->addCard();
    EXPECT_EQ(card.hostField()->text(), QStringLiteral("github.com"));
    // The spaces, the upper-case scheme and the path are there on purpose. The recorded call below
    // must carry plain "github.com", while the field itself keeps the text exactly as typed.
    type(card.hostField(), QStringLiteral("  HTTPS://GitHub.com/octo/repo "));
    type(card.userField(), QStringLiteral("octo"));
    // Pasted with spaces and a line feed around it.
    card.tokenField()->editor()->setFocus();
    // insert() adds an undo step, whereas setText() would clear the history. Without that step the
    // undo check after the click would have nothing to find.
    card.tokenField()->editor()->insert(QString::fromStdString("  " + secret + " \n"));
    EXPECT_EQ(card.tokenField()->editor()->echoMode(), QLineEdit::Password);
    // A mouse click leaves the focus where it was: in the user field.
    card.userField()->editor()->setFocus();
    card.addButton()->click();
    // No wait stands between the click and the checks up to the disabled button, so the click
    // handler itself must empty the field and show the busy state, before the bot has answered.
    EXPECT_TRUE(card.tokenField()->text().isEmpty()) << "the token leaves the field at once";
    EXPECT_EQ(undoneTexts(*card.tokenField()->editor()), "") << "and its undo history";
    EXPECT_EQ(card.addButton()->text(), QStringLiteral("Přidávám…"));
    EXPECT_FALSE(card.addButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !card.form().adding(); }));
    EXPECT_TRUE(card.messages().isEmpty()) << card.messages().join('\n').toStdString();
    // The tab shows the draft's changes on its next turn of the event loop.
    waitUntil([&] { return !tab_->headerLines().isEmpty(); });
    EXPECT_EQ(tab_->headerLines(), QStringList{QStringLiteral("Účet GitHub (github.com) je přidaný.")});
    EXPECT_TRUE(card.userField()->text().isEmpty());
    // After a success the user field is emptied but the host stays, untouched by the clean-up that
    // was applied to the value sent.
    EXPECT_EQ(card.hostField()->text(), QStringLiteral("  HTTPS://GitHub.com/octo/repo "));
    // Adding is finished before the list is up to date, so the new row can be expected only once
    // the report has been loaded again.
    ASSERT_TRUE(waitUntil([&] { return tab_->draft().report() && !tab_->draft().loading(); }));
    spin();
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"work", "github"}));

    // The token went only to the bot's standard input.
    EXPECT_EQ(callsOf("accounts", "add"),
              (std::vector<std::vector<std::string>>{{"accounts", "add", "--forge", "github", "--host", "github.com",
                                                      "--user", "octo", "--token-stdin"}}));
    // The raw record is matched from the opening bracket of argv to the closing one, so one more
    // argument, such as the token itself, would break the match.
    const auto calls = fileText(statePath("standin/calls.jsonl"));
    ASSERT_TRUE(calls);
    EXPECT_NE(calls->find(R"("argv":["accounts","add","--forge","github","--host","github.com","--user","octo","--token-stdin"])"),
              std::string::npos);
    const std::string tokenFile = configDir() + "/tokens/github";
    // The field received two spaces, the token, a space and a line feed. The file holds the token
    // and a single line feed, so the blanks around it are gone.
    EXPECT_EQ(bytes(tokenFile), secret + "\n") << "trimmed on its way";
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(mode(tokenFile), 0600u);
    // This file is the one place where the token belongs. It is deleted first so that the search
    // over the whole home can demand no match at all.
    std::filesystem::remove(tokenFile);
    EXPECT_EQ(everyFile().find(secret), std::string::npos) << "no log, call record or setting holds the token";
    EXPECT_FALSE(model_->notice());

    // The new account is used by no project: removed without asking.
    AccountRow* github = tab_->accountRow("github");
    ASSERT_TRUE(github);
    ASSERT_TRUE(github->removeButton()->isVisible());
    github->removeButton()->click();
    EXPECT_FALSE(tab_->confirmation());
    ASSERT_TRUE(waitUntil([&] { return tab_->draft().busy().empty() && tab_->draft().report(); }));
    spin();
    EXPECT_EQ(shownIds(), std::vector<std::string>{"work"});
    // The removal ran to its end with nobody answering a question, and the call lacks
    // --with-projects, which the bot gets when an account takes its projects along.
    EXPECT_EQ(callsOf("accounts", "remove"), (std::vector<std::vector<std::string>>{{"accounts", "remove", "github"}}));
    // Exactly one line means that the message about the added account was replaced, not joined, by
    // the one about the removal. The ASSERT also guards the front() call that follows.
    ASSERT_EQ(tab_->headerLines().size(), 1);
    EXPECT_TRUE(tab_->headerLines().front().endsWith(QStringLiteral(" je odebraný.")));
}

// Goes through the question twice on the same window: first cancelled, which must leave no trace,
// then confirmed. The second round also shows that a cancelled removal does not block a later one.
TEST_F(AccountsTabTest, RemovingAnAccountWithProjectsAsksFirst) {
    open(workConfig);
    tab_->accountRow("work")->removeButton()->click();
    spin();
    ConfirmationDialog* box = tab_->confirmation();
    ASSERT_TRUE(box);
    // U+2068 and U+2069 open and close a directional isolate around the name, so right-to-left
    // characters in it cannot reorder the sentence around it. The project paths below are wrapped
    // the same way.
    EXPECT_EQ(box->text(), QStringLiteral("Odebrat účet \u2068jana\u2069?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral(
                  "Účet čte 2 projekty: \u2068group/app\u2069, \u2068group/lib\u2069. Odebráním účtu se z "
                  "hlídaných odeberou i ony."));
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Odebrat i s projekty")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Zrušit")));
    box->escapeButton()->click();
    spin();
    // Cancelling has to clear the pending removal in the draft as well as the dialog, and the bot
    // must not have been called.
    EXPECT_FALSE(tab_->draft().pendingRemoval());
    EXPECT_FALSE(tab_->confirmation());
    EXPECT_TRUE(callsOf("accounts", "remove").empty());

    tab_->accountRow("work")->removeButton()->click();
    spin();
    // The first dialog is gone, as checked above, so the pointer has to be fetched again before it
    // is used.
    box = tab_->confirmation();
    ASSERT_TRUE(box);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Odebrat i s projekty")) button->click();
    ASSERT_TRUE(waitUntil([&] { return tab_->draft().busy().empty() && tab_->draft().report(); }));
    spin();
    EXPECT_EQ(callsOf("accounts", "remove"),
              (std::vector<std::vector<std::string>>{{"accounts", "remove", "work", "--with-projects"}}));
    const auto ids = shownIds();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "work"), ids.end());
    const auto config = bytes(configPath());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->find("group/app"), std::string::npos) << "its projects went with it";
}

// An account whose name and host hold direction controls, a line break and
// a control character: each stands apart in the texts around it, the
// question asked before removing it is one line without the control
// character, and what assistive technologies read is the plain text.
TEST_F(AccountsTabTest, HostileAccountNamesStandApartAndReadPlain) {
    open(R"({"gitlab":{"host":"gitlab.example.com"},)"
         R"("accounts":[{"id":"work","forge":"gitlab","host":"gitlab\u202E.example.com",)"
         R"("user":"ja\u2069\u202Ena\u2066\nnová\u0007","tokenSource":"glab"}],)"
         R"("projects":[{"path":"group/app","account":"work"}]})");
    // The window's own texts are checked before the dialog exists; the dialog gets the same check
    // separately once it is open.
    QStringList marked = namesNotPlain(window_.get());
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
    tab_->accountRow("work")->removeButton()->click();
    spin();
    ConfirmationDialog* box = tab_->confirmation();
    ASSERT_TRUE(box);
    const std::string title = box->text().toStdString();
    EXPECT_EQ(ownTextOutOfOrder(title, {"Odebrat účet ", "?"}), "") << title;
    // Without the direction controls "ja" and "na" join up, the line break reads as one space, and
    // the control character vanishes, which leaves "jana nová" inside the question.
    EXPECT_EQ(plainForReading(box->text()), QStringLiteral("Odebrat účet jana nová?"));
    EXPECT_FALSE(box->text().contains(u'\n') || box->text().contains(QChar(7))) << title;
    marked = namesNotPlain(box);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
    box->escapeButton()->click();
    spin();
}

// Markup and a link in an account's name and its project's path: the
// removal question shows them as written, and no label or text under it
// takes them for markup or opens the link.
TEST_F(AccountsTabTest, MarkupInNamesIsNeitherMarkupNorALinkInTheRemovalQuestion) {
    // The \" pairs are JSON escapes, so the loaded name has plain quotes and equals the markup
    // string that the checks below are built from.
    open(R"({"gitlab":{"host":"gitlab.example.com"},)"
         R"("accounts":[{"id":"work","forge":"gitlab","host":"gitlab.example.com",)"
         R"("user":"<b>x</b><a href=\"https://e\">y</a>","tokenSource":"glab"}],)"
         R"("projects":[{"path":"group/<b>x</b><a href=\"https://e\">y</a>","account":"work"}]})");
    tab_->accountRow("work")->removeButton()->click();
    spin();
    ConfirmationDialog* box = tab_->confirmation();
    ASSERT_TRUE(box);
    const QString markup = QStringLiteral("<b>x</b><a href=\"https://e\">y</a>");
    EXPECT_EQ(box->text(), QStringLiteral("Odebrat účet \u2068") + markup + QStringLiteral("\u2069?"));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("\u2068group/") + markup + QStringLiteral("\u2069")))
        << box->informativeText().toStdString();
    // Compares the text the block really shows with the dialog's text, so tags swallowed on the
    // way to the screen would be noticed.
    EXPECT_EQ(box->questionBlock()->shownText(), box->text());
    const QStringList marked = markupOrLinkTexts(box);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(u'\n').toStdString();
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    // The accessible name keeps the markup literally but drops the two isolate characters that
    // box->text() has around it, since a screen reader should get plain text.
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Odebrat účet ") + markup + QStringLiteral("?"));
    EXPECT_TRUE(alert->text(QAccessible::Description).contains(QStringLiteral("group/") + markup));
    // Its buttons, as before: the destructive one, and "Zrušit" as the
    // default and escape button.
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Odebrat i s projekty")));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Zrušit"));
    // With one button in both roles, Enter and Escape both cancel, and removing the projects takes
    // a deliberate choice of the other button.
    EXPECT_EQ(box->escapeButton(), box->defaultButton());
    box->escapeButton()->click();
    spin();
    EXPECT_FALSE(tab_->confirmation());
}

TEST_F(AccountsTabTest, AFocusedHostFieldFollowsTheForge) {
    open(workConfig);
    AddAccountCard& card = *tab_->addCard();
    // Focus is the point of this test: a field being edited must still take the new host when the
    // forge changes.
    card.hostField()->editor()->setFocus();
    for (auto* tabs : card.findChildren<SegmentedTabs*>()) tabs->setSelection(QVariant(int(Forge::gitlab)));
    spin();
    // Comparing field and form alone would also pass if neither had changed, so the next line
    // rules out the old "github.com".
    EXPECT_EQ(card.hostField()->text(), QString::fromStdString(card.form().host()));
    EXPECT_NE(card.hostField()->text(), QStringLiteral("github.com"));
}

TEST_F(AccountsTabTest, ARefusedTokenIsMaskedInTheFailureLine) {
    // The scenario makes the bot's "accounts add" echo its input, which brings the token back in
    // the output that the failure line is made from.
    setScenario(R"({"commands":{"accounts add":{"echoInput":true}}})");
    open(workConfig);
    AddAccountCard& card = *tab_->addCard();
    card.tokenField()->editor()->insert(QString::fromStdString(secret));
    card.addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !card.form().adding(); }));
    ASSERT_EQ(card.messages().size(), 1);
    const QString failure = card.messages().front();
    // Both checks are needed: the stars show that the echoed token was there and got masked, and
    // the next line that no full copy stands beside them.
    EXPECT_TRUE(failure.contains(QStringLiteral("***"))) << failure.toStdString();
    EXPECT_FALSE(failure.contains(QString::fromStdString(secret)));
    EXPECT_TRUE(failure.endsWith(QStringLiteral(" Vložte token znovu.")));
    EXPECT_TRUE(card.tokenField()->text().isEmpty()) << "the token never comes back";
    EXPECT_TRUE(tab_->headerLines().isEmpty()) << "the tab's result stays as it was";
    // No token file is removed first this time: after a refused add, nothing under the home may
    // hold the token.
    EXPECT_EQ(everyFile().find(secret), std::string::npos);

    // The form's objections send nothing and keep the fields.
    type(card.hostField(), QStringLiteral("javascript:alert(1)"));
    card.addButton()->click();
    // Two objections appear, host first. The second arises because the refusal left the token
    // field empty and nothing has been pasted since.
    EXPECT_EQ(card.messages(),
              (QStringList{QStringLiteral("Host má mít jen název (případně s portem), bez https:// a bez cesty."),
                           QStringLiteral("Vložte token.")}));
    EXPECT_FALSE(card.tokenPageButton()->isEnabled());
    // The one call is the refused add from above; the click with the bad host started no other.
    EXPECT_EQ(callsOf("accounts", "add").size(), 1u);
}

TEST_F(AccountsTabTest, PicturesOfTheTabWithSeveralAccountsAndTheAddCard) {
    // Sets up what the pictures should show: a token with 5 days left, which becomes the note
    // "Token vyprší za 5 dní.", an account with a problem, and two found logins of which one works
    // and one has failed.
    setScenario(R"({"accounts":{"work":{"expiresInDays":5},"broken":{"problem":"401 Unauthorized: token revoked"}},)"
                R"("discovered":[{"forge":"github","host":"ghe.example.com","username":"octo","tokenSource":"gh","ok":true},)"
                R"({"forge":"gitlab","host":"git.example.org","user":"ops","tokenSource":"glab","ok":false,)"
                R"("problem":"glab: token expired"}]})");
    open(R"({"accounts":[{"id":"work","forge":"gitlab","host":"gitlab.example.com","user":"jana","tokenSource":"glab"},)"
         R"({"id":"personal","forge":"github","host":"github.com","user":"jana-k","tokenSource":"gh"},)"
         R"({"id":"broken","forge":"bitbucket","host":"bitbucket.org","user":"jana@example.com","tokenSource":"stored"}]})");
    tab_->discoverButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !tab_->draft().discovering(); }));
    spin(100);
    ASSERT_TRUE(tab_->loginsCard()->isVisible());
    EXPECT_EQ(tab_->accountRow("work")->noteText(), QStringLiteral("Token vyprší za 5 dní."));
    EXPECT_EQ(tab_->accountRow("broken")->noteText(), QStringLiteral("401 Unauthorized: token revoked"));
    EXPECT_FALSE(tab_->spinner()->isVisible());

    // Takes a light and a dark picture at the given scroll position. The picture is saved before
    // the check, so it is there to look at when the check fails.
    auto shoot = [&](const QString& name, int scroll) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppearanceMonitor::instance().force(appearance);
            tab_->page()->scrollArea()->verticalScrollBar()->setValue(scroll);
            const QImage image = render(*window_, appearance, QSize(680, 720));
            const QString file = name + (appearance == Appearance::dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
            savePicture(image, file);
            // The pixel at (6, 300) lies near the left edge of the 680 by 720 picture, where plain
            // background is expected. A small colour distance is allowed, but a picture left in
            // the other appearance should fall outside it.
            EXPECT_LE(distance(image.pixelColor(6, 300), Theme::background().resolve(appearance)), 8) << file.toStdString();
        }
    };
    shoot(QStringLiteral("settings_accounts"), 0);

    // The add-account card with Bitbucket chosen and the form's objections.
    AddAccountCard& card = *tab_->addCard();
    for (auto* tabs : card.findChildren<SegmentedTabs*>()) tabs->setSelection(QVariant(int(Forge::bitbucket)));
    spin();
    EXPECT_EQ(card.form().forge(), Forge::bitbucket);
    EXPECT_EQ(card.hostField()->text(), QStringLiteral("bitbucket.org"));
    // The space draws the objection to the user name, and the untouched token field draws the
    // second one. The host is valid, so it adds none.
    type(card.userField(), QStringLiteral("jana novak"));
    card.addButton()->click();
    spin(100);
    EXPECT_EQ(card.messages(), (QStringList{QStringLiteral("Uživatel nesmí obsahovat mezery."), QStringLiteral("Vložte token.")}));
    // The maximum depends on the height of the content, so it is read after the objections have
    // appeared and the event loop has run.
    QScrollBar* bar = tab_->page()->scrollArea()->verticalScrollBar();
    shoot(QStringLiteral("settings_accounts_add"), bar->maximum());

    // The whole page for reading.
    QWidget* content = tab_->page()->scrollArea()->widget();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppearanceMonitor::instance().force(appearance);
        // Sized to the whole content, not the viewport, so the parts scrolled out of view are
        // drawn as well.
        QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and DrawChildren alone does not paint the widget's
        // own background, so the image is filled first.
        image.fill(Theme::background().resolve(appearance));
        content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        savePicture(image, appearance == Appearance::dark ? QStringLiteral("settings_accounts_full_dark")
                                                          : QStringLiteral("settings_accounts_full_light"));
    }
    // The monitor is a shared instance and the loop above leaves it dark. Setting it back keeps
    // the forced appearance from reaching tests that run later in the same process.
    AppearanceMonitor::instance().force(Appearance::light);
}

} // namespace
} // namespace tessaline::testing
