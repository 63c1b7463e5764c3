// The Projekty tab of the settings window, offscreen, against the stand-in
// bot in a temporary home: watching a project from the projects report,
// giving it branches and saving (config.json gets exactly that), rows that
// keep focus and typed text across a new report, and pictures of the tab with
// several projects in light and dark.
#include "config_write_fixture.h"

#include "core/config_document.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/settings/page_controls.h"
#include "views/settings/projects_tab.h"
#include "views/settings/settings_window.h"
#include "views/settings/tickets_editor.h"
#include "views_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QTest>

namespace tessaline::testing {
namespace {

// Gives the file the layout that a save would give it, so a test starts from a normal
// configuration and not from a one-line literal.
std::string rendered(const std::string& text) { return ConfigDocument::render(ConfigDocument::parse(text)); }

// Two accounts on the home GitLab (so projects there are seen by both), one
// watched project with branches of its own.
const std::string twoAccounts =
    R"({"gitlab":{"host":"git.loomfield.cz","projectPath":"loomfield/loomfield"},)"
    R"("filter":{"targetBranches":["main","develop"]},)"
    R"("accounts":[{"id":"default","forge":"gitlab","host":"git.loomfield.cz","user":"jnovak"},)"
    R"({"id":"robot","forge":"gitlab","host":"git.loomfield.cz","user":"review-bot"}],)"
    R"("projects":[{"account":"default","path":"loomfield/loomfield","targetBranches":["main"]}],)"
    R"("unknown":{"keep":[1,2.50,"x"]}})";

// The two accounts' configuration with one more watched project.
std::string withWatched(const std::string& path) {
    // Works on a copy, so the shared constant stays as it is for the other tests.
    std::string config = twoAccounts;
    // The closing brace is part of the pattern. The filter's list goes on with develop after main,
    // so the only match is the end of the watched project's entry.
    const std::string home = R"("targetBranches":["main"]})";
    // The new entry follows the first in the same array and has no branches of its own. The path
    // goes in as it is, so it must not contain characters that JSON would need escaped.
    config.replace(config.find(home), home.size(), home + R"(,{"account":"default","path":")" + path + R"("})");
    return config;
}

// Each test opens its own configuration through open(). After a change to the draft or a new
// report, the tests call sync() to bring the rows up to date at once, and then read the widgets.
class ProjectsTabTest : public ConfigWriteTest {
protected:
    // The window goes first, as it was built on the model. The appearance is reset here and not at
    // the end of the picture test, so that it is restored even when that test stops early.
    void TearDown() override {
        window_.reset();
        AppearanceMonitor::instance().force(Appearance::light);
    }

    // Can be called again in the same test with another configuration, provided the old window is
    // gone, because model_ is replaced here.
    void open(const std::string& config) {
        writeFile(configPath(), config);
        model_ = std::make_unique<AppModel>(services());
        settle();
        window_ = std::make_unique<SettingsWindow>(*model_, nullptr, SettingsTab::projects);
        window_->show();
        // Qt gives the keyboard focus to a widget in the active window, and several tests read
        // QApplication::focusWidget().
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(tab());
        // Both are needed: the draft for the watched projects and the model's report for what the
        // bot knows. The tab is asserted first because the condition reads through it.
        ASSERT_TRUE(waitUntil([&] { return tab()->draft().loaded() && model_->report(); }));
        spin();
    }
    ProjectsSettingsTab* tab() const {
        return qobject_cast<ProjectsSettingsTab*>(window_->page(SettingsTab::projects));
    }
    ProjectsDraft& draft() const { return tab()->draft(); }
    // Asks the bot for the projects report as a user would. When none arrives, the assertion
    // prints the error the draft kept. The sync() at the end makes the rows show the report
    // straight away.
    void fetch() {
        tab()->fetchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !draft().loadingChoices(); }, 120));
        ASSERT_TRUE(draft().choices()) << draft().choicesError().value_or("");
        tab()->sync();
    }
    // Needs a report, so fetch() comes first; without one the switch is hidden. The click toggles,
    // so a second call would hide those rows again.
    void showAll() {
        ASSERT_TRUE(tab()->showAllSwitch()->isVisibleTo(tab()));
        tab()->showAllSwitch()->click();
        tab()->sync();
    }

    std::unique_ptr<SettingsWindow> window_;
};

TEST_F(ProjectsTabTest, WatchingAProjectWithBranchesWritesExactlyThatProject) {
    const std::string original = rendered(twoAccounts);
    open(original);
    EXPECT_EQ(tab()->headerHint(),
              QStringLiteral("Zatím jsou vidět jen hlídané projekty; ostatní načte tlačítko Načíst projekty."));
    ASSERT_TRUE(tab()->row("loomfield/loomfield"));
    // Opening the tab must not count as a change.
    EXPECT_FALSE(tab()->saveRow()->saveButton()->isEnabled()) << "nothing changed yet";
    EXPECT_FALSE(tab()->showAllSwitch()->isVisibleTo(tab())) << "no report, no show-all switch";

    fetch();
    // Just the beginning with the counts is compared, since the text after the semicolon is not
    // the subject here.
    EXPECT_TRUE(tab()->headerHint().startsWith(QStringLiteral("Načteno 3 projekty z 2 účtů;"))) << tab()->headerHint().toStdString();
    EXPECT_FALSE(tab()->row("loomfield/infra")) << "no activity: hidden until show-all";
    showAll();
    ProjectRowView* infra = tab()->row("loomfield/infra");
    ASSERT_TRUE(infra);
    // The settings part exists for watched projects, so its absence tells that this one is not
    // watched yet.
    EXPECT_FALSE(infra->settings());
    infra->watchSwitch()->click();
    tab()->sync();
    // The pointer must be the same, because a row built anew would lose the focus and whatever was
    // being typed.
    ASSERT_EQ(tab()->row("loomfield/infra"), infra) << "the same row, updated in place";
    ASSERT_TRUE(infra->settings());
    // A picker makes sense when there is a choice. Both accounts are on the project's host, so
    // both are offered.
    ASSERT_TRUE(infra->accountPicker()) << "two accounts see it";
    EXPECT_EQ(infra->accountPicker()->menu()->count(), 2);
    BranchesEditor* branches = infra->branchesEditor();
    ASSERT_TRUE(branches);
    // With no branches of its own, the project follows the filter in the configuration, and the
    // placeholder names those branches.
    EXPECT_EQ(branches->field()->editor()->placeholderText(), QStringLiteral("main, develop"));
    EXPECT_EQ(branches->hintText(),
              QStringLiteral("Bez vlastních větví: platí `filter.targetBranches` z configu (main, develop). "
                             "Repozitář s jinou hlavní větví (třeba main) tu potřebuje její název."));

    branches->field()->editor()->setFocus();
    QTest::keyClicks(branches->field()->editor(), QStringLiteral("main, release/2.x"));
    tab()->sync();
    // The text is split at the comma and trimmed, so "main, release/2.x" gives two names without
    // the space.
    EXPECT_EQ(draft().project("loomfield/infra")->targetBranches,
              (std::vector<std::string>{"main", "release/2.x"}));
    EXPECT_EQ(branches->hintText(), QStringLiteral("Review jen MR do těchto větví (oddělte čárkou)."));
    // Writing the list back into the field on sync() could change the spacing under the user's
    // cursor.
    EXPECT_EQ(branches->field()->text(), QStringLiteral("main, release/2.x")) << "typing is never rewritten";

    ThemeButton* save = tab()->saveRow()->saveButton();
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !draft().saving(); }, 120));
    // The text after the check is evaluated only on failure, when the list has a first problem to
    // print.
    EXPECT_TRUE(draft().problems().empty()) << draft().problems().front();
    EXPECT_TRUE(draft().saved());
    EXPECT_FALSE(draft().dirty());

    const auto written = bytes(configPath());
    ASSERT_TRUE(written);
    // Compared as parsed values, so the test depends on the content and not on how the new entry
    // is laid out.
    const JSONValue before = JSONValue::parse(original);
    const JSONValue after = JSONValue::parse(*written);
    // With the projects taken out, the two must be equal, including the member called unknown,
    // which must come through a save untouched.
    EXPECT_EQ(after.removing({"projects"}), before.removing({"projects"})) << "nothing else changed";
    const auto* projects = after.find("projects");
    ASSERT_TRUE(projects && projects->isArray());
    std::vector<JSONValue> entries;
    for (const JSONValue& entry : projects->items()) entries.push_back(entry);
    ASSERT_EQ(entries.size(), 2u) << *written;
    // Adding a project must not rewrite the entry that was there before.
    EXPECT_EQ(entries[0], *before.findAt({"projects"})->items().begin()) << "the watched project as it was";
    const JSONValue& added = entries[1];
    EXPECT_EQ(added.find("account")->stringValue(), "default");
    EXPECT_EQ(added.find("path")->stringValue(), "loomfield/infra");
    std::vector<std::string> branchesWritten;
    for (const JSONValue& b : added.find("targetBranches")->items()) branchesWritten.push_back(*b.stringValue());
    EXPECT_EQ(branchesWritten, (std::vector<std::string>{"main", "release/2.x"}));
    // The member has to be present and null; leaving it out would not pass.
    ASSERT_TRUE(added.find("tickets"));
    EXPECT_TRUE(added.find("tickets")->isNull()) << "a project other than the default one gets no tickets";
    // Lists the members an entry may have. An id is allowed here but not required, while anything
    // outside the list fails and is printed with the whole file.
    for (const auto& member : added.members()) {
        const std::string key(member.key);
        EXPECT_TRUE(key == "account" || key == "path" || key == "id" || key == "targetBranches" || key == "tickets")
            << "unexpected member " << key << " in " << *written;
    }
    EXPECT_EQ(mode(configPath()), 0600u);
}

TEST_F(ProjectsTabTest, AProjectWithoutBranchesNamesTheConfigurationsOnes) {
    // Lacks the opening brace on purpose: a case puts either the brace alone or a filter member in
    // front of it.
    const std::string watched =
        R"("projects":[{"path":"loomfield/loomfield"}],"gitlab":{"host":"git.loomfield.cz"}})";
    // The two cases look alike but differ in the hint. With no filter, the bot's report supplies
    // main and the hint names it in brackets. With an empty list there is no branch to name, so
    // the brackets are left out.
    const struct {
        const char* name;
        std::string config;
        QString hint;
    } cases[] = {
        // The bot's default, as it reports it.
        {"no filter", "{" + watched,
         QStringLiteral(
             "Bez vlastních větví: platí `filter.targetBranches` z configu (main). Repozitář s jinou "
             "hlavní větví (třeba main) tu potřebuje její název.")},
        {"an empty list", R"({"filter":{"targetBranches":[]},)" + watched,
         QStringLiteral("Bez vlastních větví: platí `filter.targetBranches` z configu. Repozitář s jinou "
                        "hlavní větví (třeba main) tu potřebuje její název.")},
    };
    for (const auto& c : cases) {
        open(rendered(c.config));
        ProjectRowView* row = tab()->row("loomfield/loomfield");
        ASSERT_TRUE(row) << c.name;
        ASSERT_TRUE(row->branchesEditor()) << c.name;
        EXPECT_EQ(row->branchesEditor()->hintText(), c.hint) << c.name;
        // Must happen before the next open(), which replaces the model this window was built on.
        window_.reset();
    }
}

TEST_F(ProjectsTabTest, RowsKeepFocusAndTypedTextAcrossANewReport) {
    open(rendered(twoAccounts));
    fetch();
    ProjectRowView* row = tab()->row("loomfield/loomfield");
    ASSERT_TRUE(row && row->branchesEditor());
    QLineEdit* field = row->branchesEditor()->field()->editor();
    EXPECT_EQ(field->text(), QStringLiteral("main"));
    field->setFocus();
    // Moves the cursor to the end without selecting, so the keys are added after main and do not
    // replace it.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(", dev"));
    // The draft follows the keys as they are typed, without waiting for the field to lose the
    // focus.
    EXPECT_EQ(draft().project("loomfield/loomfield")->targetBranches, (std::vector<std::string>{"main", "dev"}));
    // The last comma adds no branch, so the draft stays at main and dev. A field filled again from
    // the draft would lose that comma, which is what the checks below look for.
    QTest::keyClicks(field, QStringLiteral(","));
    tab()->sync();

    // A second report arrives while the user is still in the field, the moment when rebuilding the
    // rows would do harm.
    fetch();
    EXPECT_EQ(tab()->row("loomfield/loomfield"), row) << "the same row";
    EXPECT_EQ(row->branchesEditor()->field()->editor(), field) << "the same field";
    EXPECT_EQ(field->text(), QStringLiteral("main, dev,")) << "a trailing comma stays while typing";
    EXPECT_EQ(QApplication::focusWidget(), field);

    // A search that keeps the row: still the same widgets.
    tab()->searchField()->editor()->setFocus();
    // Typed in capitals to show that the search ignores case.
    QTest::keyClicks(tab()->searchField()->editor(), QStringLiteral("LOOMFIELD/L"));
    tab()->sync();
    EXPECT_EQ(tab()->row("loomfield/loomfield"), row);
    EXPECT_FALSE(tab()->row("loomfield/infra"));
    EXPECT_EQ(field->text(), QStringLiteral("main, dev,"));

    // "Načíst znovu" restores the saved branches: a change from elsewhere.
    tab()->saveRow()->reloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return draft().loaded(); }));
    tab()->sync();
    EXPECT_EQ(field->text(), QStringLiteral("main"));
}

TEST_F(ProjectsTabTest, AnAccountRemovedDropsTheProjectsReportAlsoWhenConfigIsNoObject) {
    open(rendered(twoAccounts));
    struct Case {
        const char* name;
        std::optional<std::string> config; // what config.json holds once the bot answered
        std::vector<std::string> accounts; // the draft's accounts afterwards
    };
    // An array is valid JSON but no configuration, so no accounts can be read from it and the
    // draft keeps the two it had. In the other case the bot has removed robot from the file, and
    // one account is left.
    const std::vector<Case> cases{
        {"an array", "[1, 2]\n", {"default", "robot"}},
        {"the bot's own write", std::nullopt, {"default"}},
    };
    // The revision grows with a removal, so remembering the last one lets each round wait for its
    // own change.
    std::int64_t revision = model_->accountsRevision();
    for (const Case& c : cases) {
        // Fetched in each round, because the previous one dropped the report, and its
        // disappearance has to be seen again.
        fetch();
        const std::vector<WatchedProject> watched = draft().watched();
        if (c.config) {
            // The bot says it removed the account; config.json is no configuration then.
            scenario(R"({"accounts remove":{"stdout":"account robot removed\n","exit":0}})");
            writeFile(configPath(), *c.config);
        }
        model_->removeAccount("robot", false);
        ASSERT_TRUE(waitUntil([&] { return model_->accountsRevision() > revision; })) << c.name;
        revision = model_->accountsRevision();
        EXPECT_FALSE(draft().choices()) << c.name << ": the report named the account gone";
        std::vector<std::string> accounts;
        for (const ProjectAccount& account : draft().configAccounts()) accounts.push_back(account.id);
        EXPECT_EQ(accounts, c.accounts) << c.name;
        // Losing an account drops the report, but the user's watched projects stay as they were.
        EXPECT_EQ(draft().watched(), watched) << c.name;
        tab()->sync();
        EXPECT_EQ(tab()->headerHint().toStdString(),
                  "Zatím jsou vidět jen hlídané projekty; ostatní načte tlačítko Načíst projekty.")
            << c.name;
        // Puts the account and the bot's ordinary behaviour back, so that the next case has an
        // account to remove.
        writeFile(configPath(), rendered(twoAccounts));
        scenario("{}");
    }
}

TEST_F(ProjectsTabTest, UnwatchingEveryProjectBlocksSaving) {
    open(rendered(twoAccounts));
    // Rows of projects neither watched nor active show only with show-all.
    fetch();
    showAll();
    ProjectRowView* row = tab()->row("loomfield/loomfield");
    ASSERT_TRUE(row);
    // This is the only watched project, so switching it off leaves an empty selection. The draft
    // has changed, but the notice keeps the save button disabled.
    row->watchSwitch()->click();
    tab()->sync();
    EXPECT_FALSE(row->settings());
    EXPECT_EQ(draft().notice(), "Vyberte aspoň jeden projekt.");
    EXPECT_FALSE(tab()->saveRow()->saveButton()->isEnabled());
    ASSERT_EQ(tab()->row("loomfield/loomfield"), row) << "a row of the report stays, switched off";
    row->watchSwitch()->click();
    tab()->sync();
    EXPECT_TRUE(row->settings());
    EXPECT_TRUE(draft().dirty()) << "watched afresh, its own branches are gone";
}

// Account names come from the configuration: the account picker draws each
// on one line, without a control character, and reads it plain (a picker is
// read by its current item).
TEST_F(ProjectsTabTest, AccountsNamedFromOutsideArePickedOnOneLineAndReadPlain) {
    std::string config = twoAccounts;
    // The lengths 8 and 12 count the quotes around the names. In a raw string the escapes reach
    // the file as JSON escapes, and the parser turns them into the actual characters.
    config.replace(config.find(R"("jnovak")"), 8, R"("\u202Ejnovak\nnovák\u0007")");
    config.replace(config.find(R"("review-bot")"), 12, R"("review\u2028bot\u001b[0m\u2067")");
    open(rendered(config));
    fetch();
    ProjectRowView* row = tab()->row("loomfield/loomfield");
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->accountPicker()) << "two accounts see it";
    QComboBox* picker = row->accountPicker()->menu();
    QStringList items;
    for (int index = 0; index < picker->count(); ++index)
        items << picker->itemText(index);
    // The newline and the line separator each become a space, while the direction marks, the bell
    // and the escape character are dropped. What followed the escape character is ordinary text,
    // so [0m remains.
    EXPECT_EQ(items.join(u'|').toStdString(),
              "GitLab · git.loomfield.cz · jnovak novák|GitLab · git.loomfield.cz · review bot[0m");
    // Goes beyond the picker: the names in the whole window must be plain, and those that are not
    // are listed in the failure.
    const QStringList unplain = namesNotPlain(window_.get());
    EXPECT_TRUE(unplain.isEmpty()) << unplain.join(u'\n').toStdString();
}

// Every watched row has the same controls ("hlídat", "Cílové větve", the
// ticket source, the models …): each is read with its project, so that two
// rows never read alike; a project named by 5 000 characters is read by its
// first 200 and "…", not whole at every focus.
TEST_F(ProjectsTabTest, EachRowsControlsAreReadWithTheirProjectCapped) {
    // The prefix has 10 characters, which makes 5000 with the 4990 that follow.
    const std::string longPath = "loomfield/" + std::string(4990, 'x');
    open(rendered(withWatched(longPath)));
    ProjectRowView* home = tab()->row("loomfield/loomfield");
    ProjectRowView* longRow = tab()->row(longPath);
    ASSERT_TRUE(home && longRow);
    ASSERT_TRUE(home->settings() && longRow->settings()) << "both watched";
    // What is read is the first 200 characters, here the prefix and 190 of the x, followed by one
    // ellipsis character.
    const QString capped = QString::fromStdString(longPath.substr(0, 200)) + QChar(0x2026);
    EXPECT_EQ(longRow->nameBlock()->accessibleName(), capped);
    EXPECT_EQ(longRow->accessibleName(), capped);
    // The name is the same in both rows; the project is told in the description, which is what
    // sets them apart.
    EXPECT_EQ(home->watchSwitch()->accessibleName(), QStringLiteral("hlídat"));
    EXPECT_EQ(home->watchSwitch()->accessibleDescription(), QStringLiteral("loomfield/loomfield"));
    EXPECT_EQ(longRow->watchSwitch()->accessibleDescription(), capped);
    EXPECT_EQ(home->branchesEditor()->field()->editor()->accessibleName(), QStringLiteral("Cílové větve"));
    EXPECT_EQ(home->branchesEditor()->field()->editor()->accessibleDescription(), QStringLiteral("loomfield/loomfield"));

    // Every control the keyboard reaches in a row tells its project, and is
    // read in at most a few hundred characters.
    const auto controls = [](ProjectRowView* row) {
        std::vector<QWidget*> found;
        // A widget with a focus proxy hands the focus on, so the proxy is the one to count.
        // Windows such as popups belong to the row as objects but are not part of it on screen.
        for (QWidget* widget : row->findChildren<QWidget*>())
            if (widget->isVisibleTo(row) && widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy() &&
                widget->isWindow() == false)
                found.push_back(widget);
        return found;
    };
    for (ProjectRowView* row : {home, longRow}) {
        const QString project = row == home ? QStringLiteral("loomfield/loomfield") : capped;
        const std::vector<QWidget*> found = controls(row);
        EXPECT_GE(found.size(), 4u) << "the switch, the branches, the tickets and the models";
        for (QWidget* control : found) {
            // Names the control in any failure inside the loop, where the line number alone would
            // not tell which one it was.
            SCOPED_TRACE(describe(control));
            // Compares the end, so a control may say something of its own before the project.
            EXPECT_TRUE(control->accessibleDescription().endsWith(project))
                << control->accessibleDescription().toStdString();
            // The capped project takes 201 characters, which leaves room for the control's own
            // words; an uncapped path of 5000 would fail.
            EXPECT_LE(control->accessibleName().size() + control->accessibleDescription().size(), 600);
        }
    }
}

// A report names the projects: a row already shown is then read by the name
// the report gives (not the path it was made with), and the path shown under
// a name that differs from it is read by at most 200 characters and "…".
TEST_F(ProjectsTabTest, ARowRenamedByALaterReportReadsItsNewNameAndACappedPath) {
    const std::string longPath = "loomfield/" + std::string(4990, 'x');
    open(rendered(withWatched(longPath)));
    ProjectRowView* home = tab()->row("loomfield/loomfield");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->accessibleName(), QStringLiteral("loomfield/loomfield")) << "no report yet: named by its path";

    fetch();
    // Same widget as before the report, so its name has to be changed in place, both as shown and
    // as read.
    ASSERT_EQ(tab()->row("loomfield/loomfield"), home) << "the same row, updated in place";
    EXPECT_EQ(home->nameBlock()->text(), QStringLiteral("loomfield"));
    EXPECT_EQ(home->accessibleName(), QStringLiteral("loomfield"));
    // Gives null for a row without such a block, which the tests check before reading it.
    const auto pathBlock = [](ProjectRowView* row) { return row->findChild<PathText*>(); };
    ASSERT_TRUE(pathBlock(home));
    EXPECT_EQ(pathBlock(home)->accessibleName(), QStringLiteral("loomfield/loomfield"));

    ProjectRowView* longRow = tab()->row(longPath);
    ASSERT_TRUE(longRow);
    ASSERT_TRUE(pathBlock(longRow));
    ASSERT_TRUE(pathBlock(longRow)->isVisibleTo(longRow)) << "named by its last part, the path is shown under";
    // The path and the name are capped separately. The path starts with loomfield/ and has room
    // for 190 of the x, while the name is the last part alone and so reads 200 of them.
    EXPECT_EQ(pathBlock(longRow)->accessibleName(), QString::fromStdString(longPath.substr(0, 200)) + QChar(0x2026));
    EXPECT_EQ(longRow->accessibleName(), QString(200, u'x') + QChar(0x2026));
}

TEST_F(ProjectsTabTest, PicturesOfTheTabWithSeveralProjectsInLightAndDark) {
    scenario(R"({})");
    // Adds projects to the bot's report, so that the pictures show several rows in different
    // states. It has to be in place before open() and fetch(), which ask the bot.
    writeFile(scenarioPath(), R"({"commands":{},"extraProjects":["loomfield/infra","loomfield/docs",)"
                              R"("loomfield/design-system","tools/release-scripts"],"localProjects":["loomfield/infra"]})");
    open(rendered(twoAccounts));
    fetch();
    showAll();
    // One of the added projects is in the group of the home project and one outside it; both rows
    // exist because of showAll().
    for (const char* key : {"loomfield/infra", "tools/release-scripts"}) {
        ProjectRowView* row = tab()->row(key);
        ASSERT_TRUE(row) << key;
        row->watchSwitch()->click();
    }
    tab()->sync();
    // setText() does not emit textEdited(), the signal for a user's typing, so the draft is given
    // the same branch directly on the next line.
    tab()->row("tools/release-scripts")->branchesEditor()->field()->editor()->setText(QStringLiteral("main"));
    draft().setTargetBranches("main", "tools/release-scripts");
    tab()->sync();
    spin(100);
    EXPECT_GE(tab()->cards().size(), 1u);

    // The widget inside the scroll area is drawn at its full size too, which shows the rows that
    // do not fit into the window.
    QWidget* content = tab()->page()->scrollArea()->widget();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage window = render(*window_, appearance, QSize(680, 720));
        savePicture(window, QStringLiteral("settings_projects_%1").arg(suffix));
        // A point near the left edge, beside the cards, must have the background of the appearance
        // asked for, within a small distance.
        EXPECT_LE(distance(window.pixelColor(6, 200), Theme::background().resolve(appearance)), 8);
        AppearanceMonitor::instance().force(appearance);
        QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
        // Drawing the children alone leaves out the widget's background, and a new image has no
        // defined content, so it is filled beforehand.
        image.fill(Theme::background().resolve(appearance));
        content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        savePicture(image, QStringLiteral("settings_projects_full_%1").arg(suffix));
    }
}

} // namespace
} // namespace tessaline::testing

namespace tessaline::testing {
namespace {

// A watched project whose tickets come from Jira.
const std::string jiraProject =
    R"({"gitlab":{"host":"git.loomfield.cz","projectPath":"loomfield/loomfield"},)"
    R"("accounts":[{"id":"default","forge":"gitlab","host":"git.loomfield.cz","user":"jnovak"}],)"
    R"("projects":[{"account":"default","path":"loomfield/loomfield",)"
    R"("tickets":{"source":"jira","site":"firma.atlassian.net","projectKey":"QRT","user":"jana@firma.cz"}}]})";

// Tab from the Jira token field down to the hint under it, on a window
// short enough that the page scrolls, the hint near the save row: once it
// has the focus, the editor grows above it (the token's file is named), and
// the hint still ends wholly between the tabs and the save row.
TEST_F(ProjectsTabTest, AStopUnderTheJiraTokenStaysWhollyInSightWhenTheEditorGrows) {
    open(rendered(jiraProject));
    // The usual pictures are 720 tall; at 480 the page has to scroll, and without that the test
    // would pass whatever the scrolling does.
    window_->resize(680, 480);
    spin();
    auto* jira = window_->findChild<JiraFields*>();
    ASSERT_TRUE(jira);
    QScrollArea* area = tab()->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    // Measured against the viewport, so the position includes the scrolling. The whole rectangle
    // must fit; a widget cut off at an edge does not count as in sight.
    const auto inSight = [&](const QWidget* widget) {
        const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(shown);
    };
    jira->tokenField()->editor()->setFocus(Qt::OtherFocusReason);
    spin();
    // Real Tab keys are used because they take the path on which the page scrolls to the widget
    // that gets the focus. Setting the focus directly on the hint would skip the order of stops.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    spin();
    ASSERT_EQ(QApplication::focusWidget(), jira->pageButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    spin();
    // The hint is taken to be whatever the second Tab reached, so the assertion makes sure that it
    // still lies inside the Jira fields.
    QWidget* hint = QApplication::focusWidget();
    ASSERT_TRUE(hint && jira->isAncestorOf(hint));
    EXPECT_TRUE(inSight(hint)) << "reached by Tab";

    JiraFieldsPlan plan;
    // The plan starts from the draft's own Jira settings, so applying it changes nothing but the
    // added line about the token file. The draft itself is not touched.
    plan.jira = *draft().project("loomfield/loomfield")->tickets.asJira();
    plan.tokenFileHint = "Token se čte ze souboru ~/.config/tessaline/jira.token (z configu). Nový token ho "
                         "nahradí; soubor zůstane, dokud ho nesmažete.";
    jira->apply(plan);
    // The taller editor has to be laid out, and the page has to follow, before positions are read
    // again.
    spin();
    ASSERT_TRUE(jira->tokenFileHint()->isVisible());
    // The hint was pushed down by the line that appeared above it, while the focus did not move.
    // No new focus event comes to help, so the page has to scroll because of the growth itself.
    // The message gives the offset, the height and the viewport's height to judge a failure by.
    EXPECT_TRUE(inSight(hint)) << describe(hint) << " lies at "
                               << hint->mapTo(area->viewport(), QPoint(0, 0)).y() << "+" << hint->height()
                               << " in a viewport " << area->viewport()->height() << " tall";
}

} // namespace
} // namespace tessaline::testing
