// The settings window opened offscreen against the stand-in bot in a
// temporary home: what a save writes into config.json, what a refused save
// shows, what a configuration out of every range looks like, and pictures of
// the three tabs in light and dark.
#include "config_write_fixture.h"

#include "core/config_document.h"
#include "model/login_item.h"
#include "model/settings/settings_draft.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/segmented_tabs.h"
#include "views/settings/application_tab.h"
#include "views/settings/bot_tab.h"
#include "views/settings/briefs_tab.h"
#include "views/settings/models_tab.h"
#include "views/settings/page_controls.h"
#include "views/settings/settings_window.h"
#include "views_test_support.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>

#include <filesystem>
#include <functional>

namespace tessaline::testing {
namespace {

// A configuration the bot tolerates but that lies outside what the window
// offers: values beyond every range, a wrong kind, unknown members.
const std::string oddConfig =
    R"({"post":{"mode":"live","approve":true},)"
    R"("daemon":{"concurrency":50,"usageCaps":{"fiveHourPct":250,"sevenDayPct":null},"maxReviewsPerDay":0,)"
    R"("weeklyBudgetUsd":12.5,"activeHours":{"start":"22:00","end":"06:00","tz":"local"}},)"
    R"("filter":{"quietPeriodMin":"15","skipDrafts":true,"autoRereview":true},)"
    R"("humanReview":{"enabled":true,"maxFiles":3},)"
    R"("unknown":{"keep":[1,2.50,"x"],"nested":{"a":null}}})";

// Parses and renders the text once, so a configuration is in ConfigDocument's own layout before it
// reaches the disk. A byte comparison after a save then shows only the member that changed, not a
// difference in spacing.
std::string rendered(const std::string& text) { return ConfigDocument::render(ConfigDocument::parse(text)); }

// Replaces the first occurrence only. When the text sought is absent, the test is marked as failed
// and the text comes back unchanged, so the caller's own comparison still runs.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Finds the first descendant of type W whose accessible name matches exactly, or null. Stepper
// names contain the current value, as in "Souběh review: 50", so after a step the same control is
// found only under its new name.
template <class W> W* named(QWidget& root, const QString& name) {
    for (W* widget : root.findChildren<W*>())
        if (widget->accessibleName() == name) return widget;
    return nullptr;
}

// Adds the settings window to the configuration fixture. A test calls open() first; draft() and
// saveRow() dereference window_, which is null until then.
class SettingsWindowTest : public ConfigWriteTest {
protected:
    // The window is built on a reference to *model_, so it goes first, while the model is still
    // there.
    void TearDown() override { window_.reset(); }

    // The model with the desktop's autostart entry standing for launch at login.
    void open(const std::string& config, SettingsTab tab = SettingsTab::bot) {
        // Written before the model and the window are created, so that the first load already
        // finds this configuration.
        writeFile(configPath(), config);
        ModelServices withLogin = services();
        // The entry lies under the test's home, so switching launch at login does not touch the
        // real desktop session. The lambdas below hold the path by value because they are used
        // after open() has returned.
        const std::string entry = home() + "/autostart/tessaline.desktop";
        withLogin.loginItemEnabled = [entry] { return LoginItem::isEnabled(entry); };
        withLogin.setLoginItem = [entry](bool on) {
            if (on) LoginItem::enable(entry, "/usr/bin/tessaline");
            else LoginItem::disable(entry);
        };
        model_ = std::make_unique<AppModel>(withLogin);
        settle();
        window_ = std::make_unique<SettingsWindow>(*model_, nullptr, tab);
        window_->show();
        // The draft may finish loading after the constructor returns. Without this wait a test
        // could read settings that are not there yet, or take the load itself for an edit.
        ASSERT_TRUE(waitUntil([&] { return window_->draft().loaded(); }));
        spin();
    }

    SettingsDraft& draft() { return window_->draft(); }
    SaveRow& saveRow() { return *window_->botTab()->saveBar()->row(); }

    std::unique_ptr<SettingsWindow> window_;
};

// Follows one edit from the switch through the draft and the save button to the bytes on disk. The
// odd configuration makes it strict: a control that pulled its value into range while being shown
// would turn up as a second change.
TEST_F(SettingsWindowTest, ASwitchOnTheBotTabSavesExactlyThatMember) {
    const std::string original = rendered(oddConfig);
    open(original);
    EXPECT_FALSE(draft().canSave()) << "showing the window changes nothing";
    // Each page is brought on screen in turn, because a page could write a value back only when it
    // is first shown. The short spin lets queued events run before the draft is checked.
    for (SettingsTab tab : allSettingsTabs) {
        window_->setTab(tab);
        spin(20);
    }
    window_->setTab(SettingsTab::bot);
    EXPECT_FALSE(draft().canSave()) << "showing every page changes nothing";
    EXPECT_FALSE(saveRow().saveButton()->isEnabled());

    auto* skipDrafts = named<SwitchToggle>(*window_, QStringLiteral("Přeskakovat drafty"));
    ASSERT_TRUE(skipDrafts);
    EXPECT_TRUE(skipDrafts->isChecked());
    skipDrafts->click();
    EXPECT_TRUE(draft().canSave());
    EXPECT_TRUE(saveRow().saveButton()->isEnabled());
    saveRow().saveButton()->click();
    // Checked straight after the click, before the event loop runs again, so the row has to enter
    // its saving state within the click itself. The result of the save is awaited below.
    EXPECT_EQ(saveRow().saveButton()->text(), QStringLiteral("Ukládám…"));
    ASSERT_TRUE(waitUntil([&] { return !draft().saving(); }));
    EXPECT_TRUE(draft().problems().empty());
    EXPECT_TRUE(draft().saved());
    EXPECT_TRUE(saveRow().savedChip()->isVisible());

    const auto written = bytes(configPath());
    ASSERT_TRUE(written);
    // The searched text has a space after the colon, which oddConfig lacks; it matches because the
    // original went through rendered(). Only skipDrafts turns false, while autoRereview and the
    // members under "unknown" must come out untouched.
    EXPECT_EQ(*written, replaced(original, "\"skipDrafts\": true", "\"skipDrafts\": false"))
        << "one member changed, every other byte as it was";
    // Read and write for the owner and nothing for anyone else; the save must leave the file with
    // these permissions.
    EXPECT_EQ(mode(configPath()), 0600u);
}

// Showing a value and editing it are kept apart here: 50 stays 50 on screen and in the draft until
// the user presses a button.
TEST_F(SettingsWindowTest, ValuesOutsideEveryRangeShowAsTheyAreAndAreNeverWrittenBack) {
    open(rendered(oddConfig));
    BotTab& tab = *window_->botTab();
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("Souběh review: 50"))) << "shown unchanged";
    auto* concurrency = named<Stepper>(tab, QStringLiteral("Souběh review: 50"));
    ASSERT_TRUE(concurrency);
    // Above the range the only way is down, so a value of 50 disables the up button and leaves the
    // down button usable.
    EXPECT_FALSE(concurrency->upButton()->isEnabled());
    EXPECT_TRUE(concurrency->downButton()->isEnabled());

    // Rows are collected by title. Looking up a title that no row has gives an empty string, so a
    // missing row fails its comparison below rather than crashing the test.
    std::map<QString, QString> shown;
    for (auto* row : tab.findChildren<OptionalValueRow*>())
        shown[row->labeledRow()->titleBlock()->text()] = row->shownText();
    EXPECT_EQ(shown[QStringLiteral("5h okno předplatného")], QStringLiteral("250 %"));
    // A null cap means no limit and has its own wording. The zero in the next check is a real
    // value and shows as "0/den", so the two must not be merged.
    EXPECT_EQ(shown[QStringLiteral("Týdenní okno předplatného")], QStringLiteral("bez stropu"));
    EXPECT_EQ(shown[QStringLiteral("Max. review za den")], QStringLiteral("0/den"));
    EXPECT_EQ(shown[QStringLiteral("Týdenní strop bota (USD ekv.)")], QStringLiteral("12,5 USD"));
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("Víc než 3 souborů")));
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("Klidová doba po posledním pushi: 15 min")))
        << "a value of the wrong kind shows the default";
    EXPECT_FALSE(draft().canSave());

    // The user's step moves the value into the range.
    concurrency->downButton()->click();
    // One step down from 50 gives 8, the top of the range, and not 49. A value outside goes to the
    // nearest end first; ordinary steps start from there.
    EXPECT_EQ(draft().settings().concurrency, 8);
    EXPECT_TRUE(named<QWidget>(tab, QStringLiteral("Souběh review: 8")));
}

TEST_F(SettingsWindowTest, ARefusedSaveShowsTheBotsProblemsAndReplacesNothing) {
    scenario(R"({"config validate":{"stdout":"{\"ok\":false,\"configFound\":true,\"problems\":)"
             R"([\"daemon.maxPerTick: must be a whole number of at least 1\"]}\n","exit":1}})");
    const std::string original = rendered(oddConfig);
    open(original);
    // oddConfig has no maxPerTick, so the 3 in the name is a default. Stepping up serves only to
    // give the draft something to save.
    auto* perTick = named<Stepper>(*window_->botTab(), QStringLiteral("Max. review spuštěných za tick: 3"));
    ASSERT_TRUE(perTick);
    perTick->upButton()->click();
    saveRow().saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !draft().saving(); }));
    EXPECT_EQ(draft().problems(),
              std::vector<std::string>{"daemon.maxPerTick: must be a whole number of at least 1"});
    EXPECT_TRUE(saveRow().problemsBox()->isVisible());
    EXPECT_EQ(saveRow().problemsBox()->lines(),
              QStringList{QStringLiteral("daemon.maxPerTick: must be a whole number of at least 1")});
    EXPECT_FALSE(saveRow().savedChip()->isVisible());
    EXPECT_TRUE(saveRow().saveButton()->isEnabled()) << "the edits stay for correction";
    // The file is compared with the exact text written at the start. A missing file fails as well,
    // because bytes() then has no value to equal the original.
    EXPECT_EQ(bytes(configPath()), original);
}

// This switch goes around the draft and the save button: the click calls the setLoginItem service
// given in open(), which creates or removes the desktop entry.
TEST_F(SettingsWindowTest, LaunchAtLoginActsAtOnceThroughTheAutostartEntry) {
    open(rendered(oddConfig));
    auto* login = named<SwitchToggle>(*window_->botTab(), QStringLiteral("Spustit po přihlášení"));
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->isChecked());
    std::vector<std::string> hints;
    for (Hint* hint : window_->botTab()->findChildren<Hint*>()) hints.push_back(hint->text().toStdString());
    EXPECT_THAT(hints, ::testing::Contains("Bot běží, jen když běží aplikace: Ukončit vypne i bota. Bez spuštění po "
                                           "přihlášení se bot po restartu počítače nerozjede, dokud aplikaci "
                                           "neotevřeš."));
    login->click();
    // No save and no wait stand between the click and these checks, so both the model's answer and
    // the entry on disk must be up to date when click() returns.
    EXPECT_TRUE(model_->launchAtLogin());
    EXPECT_TRUE(std::filesystem::exists(home() + "/autostart/tessaline.desktop"));
    EXPECT_FALSE(draft().canSave()) << "not a draft edit";
    login->click();
    EXPECT_FALSE(model_->launchAtLogin());
}

// Covers the frame around the pages: tab order, sizes, and replacing a page from outside through
// setPage().
TEST_F(SettingsWindowTest, TheWindowHasSixTabsAndOtherPagesPlugIn) {
    open(rendered(oddConfig));
    QStringList titles;
    for (const auto& segment : window_->tabBar()->segments()) titles << segment.title;
    EXPECT_EQ(titles, (QStringList{"Bot", "Modely", "Účty", "Projekty", "Prompty", "Aplikace"}));
    EXPECT_GE(window_->minimumWidth(), 640);
    EXPECT_GE(window_->minimumHeight(), 480);
    EXPECT_EQ(window_->size(), QSize(680, 720));
    std::vector<SettingsTab> chosen;
    QObject::connect(window_.get(), &SettingsWindow::tabChosen, [&](SettingsTab tab) { chosen.push_back(tab); });
    // The new widget is never shown directly. Its isVisible() below can be true only if the window
    // has placed it among its pages and setTab() has brought that page up.
    auto* accounts = new QWidget;
    window_->setPage(SettingsTab::accounts, accounts);
    window_->setTab(SettingsTab::accounts);
    EXPECT_EQ(window_->page(SettingsTab::accounts), accounts);
    EXPECT_TRUE(accounts->isVisible());
    // The connection is made after the window has opened, so the initial tab is not recorded.
    // Exactly one signal for one setTab() is expected, and setPage() must send none.
    EXPECT_EQ(chosen, std::vector<SettingsTab>{SettingsTab::accounts});
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Účty"));
}

// Walks through the life of a custom brief: no custom file and both buttons off, then an edit, a
// save that creates the file, and a reset that deletes it.
TEST_F(SettingsWindowTest, TheBriefsTabShowsTheCheckoutsTextAndSavesACustomCopy) {
    open(rendered(oddConfig), SettingsTab::briefs);
    BriefsTab& tab = *window_->briefsTab();
    EXPECT_EQ(tab.draft().brief().name, "pass1");
    EXPECT_FALSE(tab.editor()->toPlainText().isEmpty());
    EXPECT_FALSE(tab.saveButton()->isEnabled());
    EXPECT_FALSE(tab.resetButton()->isEnabled());
    tab.editor()->setFocus();
    tab.editor()->moveCursor(QTextCursor::End);
    tab.editor()->insertPlainText(QStringLiteral("\nJeště {{IID}}."));
    EXPECT_TRUE(tab.saveButton()->isEnabled());
    tab.saveButton()->click();
    const std::string custom = model_->briefsDir() + "/pass1.md";
    // Saving a brief is checked without waiting, unlike saving the configuration, so the file must
    // exist by the time the click returns. The same holds for its removal by the reset.
    EXPECT_TRUE(std::filesystem::exists(custom));
    EXPECT_TRUE(tab.resetButton()->isEnabled());
    EXPECT_EQ(tab.note()->prefix(), QStringLiteral("Vlastní verze: "));
    tab.resetButton()->click();
    EXPECT_FALSE(std::filesystem::exists(custom));
}

TEST_F(SettingsWindowTest, TheBriefsEditorSavesTheFileWithOnlyTheUsersEdits) {
    open(rendered(oddConfig), SettingsTab::briefs);
    BriefsTab& tab = *window_->briefsTab();
    // A byte order mark, no-break spaces, CR LF, U+2028, LF, and a last line
    // without a line break.
    std::string expected = "\xEF\xBB\xBF# Průchod\xC2\xA0" "1 pro {{IID}}\r\nřádek\xE2\x80\xA8pokračování\r\n\r\n"
                           "LF řádek s\xC2\xA0mezerou\nkonec bez nového řádku";
    const std::string custom = model_->briefsDir() + "/pass1.md";
    // No custom brief has been saved in this home yet, so the test makes the directory itself
    // before writing into it.
    std::filesystem::create_directories(model_->briefsDir());
    writeFile(custom, expected);
    // The window took its text before this file existed; reloading brings the custom copy into the
    // draft and the editor. The next check stops the test if loading alone has already altered a
    // byte.
    tab.reloadButton()->click();
    ASSERT_EQ(tab.draft().text(), expected);
    QPlainTextEdit* editor = tab.editor();
    EXPECT_FALSE(tab.saveButton()->isEnabled());

    // An index in the plain text serves directly as a cursor position because the editor counts a
    // line break as one character, even where the file has the two bytes of CR LF. No-break spaces
    // come back from toPlainText() as ordinary spaces, so the texts sought use those.
    const auto placeBefore = [&](const QString& text) {
        QTextCursor cursor = editor->textCursor();
        const qsizetype at = text.isEmpty() ? editor->toPlainText().size() : editor->toPlainText().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        cursor.setPosition(int(at));
        editor->setTextCursor(cursor);
    };
    editor->setFocus();
    placeBefore(QStringLiteral("{{IID}}"));
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_TRUE(tab.saveButton()->isEnabled());
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Typing and deleting must lead back to the loaded bytes, including the mark at the start and
    // the mixed line breaks. The save button follows the comparison with the loaded text, not the
    // fact that keys were pressed.
    EXPECT_EQ(tab.draft().text(), expected) << "typed and deleted";
    EXPECT_FALSE(tab.saveButton()->isEnabled()) << "nothing to save again";

    // Each edit changes only what it touches; a line break typed is written
    // as the file's first one (CR LF).
    struct Edit {
        const char* name;
        QString before; // the cursor goes before this text (empty: at the end)
        std::function<void()> keys;
        std::string from, to;
    };
    // The edits add up, so each row must find its text in what the earlier rows left. In the
    // fourth row, Backspace before "LF" removes one whole CR LF: "\r\n\r\nLF" becomes "\r\nLF",
    // never a lone CR or LF.
    const std::vector<Edit> edits{
        {"a character at the end", QString(), [&] { QTest::keyClicks(editor, QStringLiteral("!")); },
         "řádku", "řádku!"},
        {"Enter inside a line", QStringLiteral(" řádek s"), [&] { QTest::keyClick(editor, Qt::Key_Return); },
         "LF řádek", "LF\r\n řádek"},
        {"Shift+Enter", QStringLiteral("pokračování"),
         [&] { QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier); }, "\xE2\x80\xA8pokr",
         "\xE2\x80\xA8\r\npokr"},
        {"an empty line deleted", QStringLiteral("LF"), [&] { QTest::keyClick(editor, Qt::Key_Backspace); },
         "\r\n\r\nLF", "\r\nLF"},
        {"a word pasted", QStringLiteral("konec"), [&] { editor->insertPlainText(QStringLiteral("Nový ")); },
         "\nkonec", "\nNový konec"},
    };
    for (const Edit& edit : edits) {
        placeBefore(edit.before);
        edit.keys();
        const auto at = expected.find(edit.from);
        // Stops before replace(), which would throw for a position that was not found.
        ASSERT_NE(at, std::string::npos) << edit.name;
        expected.replace(at, edit.from.size(), edit.to);
        EXPECT_EQ(tab.draft().text(), expected) << edit.name;
    }
    ASSERT_TRUE(tab.saveButton()->isEnabled());
    tab.saveButton()->click();
    EXPECT_EQ(bytes(custom), expected) << "every byte not edited as it was";
    EXPECT_FALSE(tab.saveButton()->isEnabled()) << "saved and loaded again";
}

// Checks that a line break keeps its own kind when text around it changes and when a deletion is
// undone. A break restored as CR LF in place of U+2028 or LF would look the same in the editor but
// change the file.
TEST_F(SettingsWindowTest, TheBriefsEditorKeepsEachLineBreakWhereTheUserLeftIt) {
    open(rendered(oddConfig), SettingsTab::briefs);
    BriefsTab& tab = *window_->briefsTab();
    // CR LF first (so a typed line break is CR LF), then U+2028 and a LF kept
    // as they are.
    const std::string loaded = "a\r\nb\xE2\x80\xA8" "c\nd";
    const std::string custom = model_->briefsDir() + "/pass1.md";
    std::filesystem::create_directories(model_->briefsDir());
    writeFile(custom, loaded);
    QPlainTextEdit* editor = tab.editor();
    editor->setFocus();
    // Takes a position in the editor's text, where CR LF counts as one character, not an offset
    // into the file's bytes.
    const auto placeAt = [&](int at) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(at);
        editor->setTextCursor(cursor);
    };
    const auto undo = [&] { editor->undo(); };
    const auto redo = [&] { editor->redo(); };
    const auto backspace = [&] { QTest::keyClick(editor, Qt::Key_Backspace); };
    // The editor reads "a␩b\u2028c␩d": 3 is U+2028, 5 the LF.
    struct Case {
        const char* name;
        int at;
        std::vector<std::function<void()>> keys;
        std::string expected;
    };
    // Backspace removes the character before the cursor, so position 4 deletes U+2028 at 3, and
    // position 6 deletes the LF at 5. In the last case the text is down to six characters after
    // the deletion, so placeAt(6) puts the x at the very end; the first undo takes the x away and
    // the second brings U+2028 back.
    const std::vector<Case> cases{
        {"Enter before the LF", 5, {[&] { QTest::keyClick(editor, Qt::Key_Return); }},
         "a\r\nb\xE2\x80\xA8" "c\r\n\nd"},
        {"U+2028 deleted and undone", 4, {backspace, undo}, loaded},
        {"the LF deleted and undone", 6, {backspace, undo}, loaded},
        {"the LF deleted, undone and redone", 6, {backspace, undo, redo}, "a\r\nb\xE2\x80\xA8" "cd"},
        {"U+2028 deleted, a word typed, both undone", 4,
         {backspace, [&] {
              placeAt(6);
              QTest::keyClicks(editor, QStringLiteral("x"));
          },
          undo, undo},
         loaded},
    };
    for (const Case& c : cases) {
        // Nothing in this test saves, so the file still holds the loaded text and a reload gives
        // each case the same start.
        tab.reloadButton()->click();
        ASSERT_EQ(tab.draft().text(), loaded) << c.name;
        placeAt(c.at);
        for (const auto& key : c.keys) key();
        EXPECT_EQ(tab.draft().text(), c.expected) << c.name;
    }
}

// plansMade() counts how often the page has worked out its plan, which shows that a hidden page
// does no work and still catches up when it appears.
TEST_F(SettingsWindowTest, TheModelsPagePlansOnlyWhileShown) {
    open(rendered(oddConfig));
    auto* models = qobject_cast<ModelsTab*>(window_->page(SettingsTab::models));
    ASSERT_TRUE(models);
    // Edits the draft directly, so changes can be made while any tab is on screen, without going
    // through the Bot page's controls.
    const auto editConcurrency = [&](int value) { draft().edit([value](BotSettings& s) { s.concurrency = value; }); };
    EXPECT_EQ(models->plansMade(), 0) << "never shown yet";
    for (int value : {3, 4, 5}) editConcurrency(value);
    EXPECT_EQ(models->plansMade(), 0) << "edits on another page";
    window_->setTab(SettingsTab::models);
    // The three edits made while the page was hidden lead to a single plan, not three.
    EXPECT_EQ(models->plansMade(), 1) << "once on coming on screen";
    editConcurrency(6);
    EXPECT_EQ(models->plansMade(), 2) << "each change while shown";
    window_->setTab(SettingsTab::bot);
    // Two more edits while hidden leave the count at 2; showing the page again below raises it to
    // 3.
    for (int value : {2, 7}) editConcurrency(value);
    EXPECT_EQ(models->plansMade(), 2);
    window_->setTab(SettingsTab::models);
    EXPECT_EQ(models->plansMade(), 3);
}

TEST_F(SettingsWindowTest, PicturesOfTheThreeTabsInLightAndDark) {
    open(rendered(oddConfig));
    // A custom brief that cannot be shown, to see its message.
    std::filesystem::create_directories(model_->briefsDir());
    // The bytes FF and FE occur in no valid UTF-8, so this brief cannot be decoded as such text.
    writeFile(model_->briefsDir() + "/pass1.md", "\xff\xfe not text");
    struct Shot {
        SettingsTab tab;
        const char* name;
    };
    for (const Shot& shot : {Shot{SettingsTab::bot, "bot"}, Shot{SettingsTab::briefs, "briefs"},
                             Shot{SettingsTab::app, "application"}}) {
        window_->setTab(shot.tab);
        // Gives the page time to finish its layout and drawing before the pictures are taken.
        spin(100);
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = render(*window_, appearance, QSize(680, 720));
            const QString name = QStringLiteral("settings_%1_%2")
                                     .arg(QLatin1String(shot.name),
                                          appearance == Appearance::dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light"));
            savePicture(image, name);
            // The page ground is the theme's background in both appearances.
            const QColor ground = image.pixelColor(6, 200);
            EXPECT_LE(distance(ground, Theme::background().resolve(appearance)), 8) << name.toStdString();
        }
    }
    // The whole Bot page, scrolled through, for people to read.
    window_->setTab(SettingsTab::bot);
    // The widget inside the scroll area has the page's full height, so drawing it directly also
    // catches what the window would show only after scrolling.
    QWidget* content = window_->botTab()->page()->scrollArea()->widget();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // This picture is not made through render(), so the appearance has to be set by hand. The
        // monitor is a shared instance, which is why light is forced again at the end: a later
        // test would otherwise start in dark.
        AppearanceMonitor::instance().force(appearance);
        QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
        // DrawChildren alone leaves out the widget's own background, so the image is filled with
        // the theme's ground first.
        image.fill(Theme::background().resolve(appearance));
        content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        savePicture(image, appearance == Appearance::dark ? QStringLiteral("settings_bot_full_dark")
                                                          : QStringLiteral("settings_bot_full_light"));
    }
    AppearanceMonitor::instance().force(Appearance::light);
}

// Tests the step arithmetic alone, without a widget, for a range from 5 to 500 in steps of 5. An
// empty result means there is no step in that direction.
TEST(SettingsStepper, StopsAtTheEndsAndBringsOutsideValuesIn) {
    struct Case {
        double value;
        bool up;
        std::optional<double> next;
    };
    // Inside the range a step is cut off at the end: 498 up would be 503 and gives 500, 7 down
    // would be 2 and gives 5. Outside it the value goes to the nearest end, so 600 down gives 500
    // and 2 up gives 5, not 7. Moving further away, as with 600 up, gives nothing.
    const std::vector<Case> cases{
        {5, true, 10},          {5, false, std::nullopt}, {500, true, std::nullopt}, {500, false, 495},
        {498, true, 500},       {7, false, 5},            {600, true, std::nullopt}, {600, false, 500},
        {2, false, std::nullopt}, {2, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stepper::next(c.value, 5, 500, 5, c.up), c.next) << c.value << (c.up ? " up" : " down");
}

// The row stands for a limit that may be absent: an empty value is "no limit", and the switch
// moves between that and a number.
TEST(SettingsOptionalValueRow, SwitchingOnStoresTheFallbackAndOffForgetsTheValue) {
    OptionalValueRow row(QStringLiteral("Max. review za den"), 100, 1, 1000, 5,
                         [](double value) { return QString::number(value) + QStringLiteral("/den"); });
    std::vector<std::optional<double>> edits;
    QObject::connect(&row, &OptionalValueRow::edited, [&](std::optional<double> value) { edits.push_back(value); });
    row.setValue(std::nullopt);
    EXPECT_EQ(row.shownText(), QStringLiteral("bez stropu"));
    EXPECT_FALSE(row.toggle()->isChecked());
    row.setValue(40);
    EXPECT_TRUE(edits.empty()) << "showing a value tells nobody";
    // The first click switches the row off and reports an empty value; the second switches it on
    // and reports 100, the fallback given to the constructor. The 40 shown before is not brought
    // back.
    row.toggle()->click();
    row.toggle()->click();
    EXPECT_EQ(edits, (std::vector<std::optional<double>>{std::nullopt, 100.0}));
    EXPECT_EQ(row.shownText(), QStringLiteral("100/den"));
}

} // namespace
} // namespace tessaline::testing
