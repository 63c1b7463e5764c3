// A watched project's ticket source and models, edited offscreen against the
// stand-in bot in a temporary home: a Jira token goes to the bot on standard
// input, a Linear key into its owner-only file, the project gets its own
// models, and the save writes exactly those changes to config.json while no
// secret reaches an argument vector, the stand-in's record of calls or any
// other file. Pictures of an open project row in light and dark.
#include "config_write_fixture.h"

#include "core/config_document.h"
#include "model/settings/app_model_hosts.h"
#include "model/settings/projects_draft.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/theme_button.h"
#include "views/settings/model_controls.h"
#include "views/settings/page_controls.h"
#include "views/settings/project_models_section.h"
#include "views/settings/tickets_editor.h"
#include "views_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

namespace tessaline::testing {
namespace {

// Both secrets are distinctive strings absent from the configuration below, so finding one in an
// argument or a file later can only mean that it was passed on.
const std::string jiraSecret = "ATATT-secret-jira-4711";
const std::string linearSecret = "lin_api_secret_linear_0815";

// One project uses Jira with its token named by a file, the other uses Linear with a team but no
// key file yet. The home folder is put in at run time because the temporary home is known only
// then. Neither project has models of its own, and the default provider is claude.
std::string config(const std::string& home) {
    return R"({
  "gitlab": {"host": "gitlab.example.cz"},
  "accounts": [{"id": "work", "forge": "gitlab", "host": "gitlab.example.cz"}],
  "projects": [
    {"path": "web/app", "account": "work",
     "tickets": {"source": "jira", "site": "firma.atlassian.net", "projectKey": "QRT", "user": "jana@firma.cz",
                 "token": {"file": ")" +
           home + R"(/jira.token"}}},
    {"path": "web/api", "account": "work", "tickets": {"teamKey": "KEB"}}
  ],
  "provider": "claude",
  "post": {"mode": "shadow"}
}
)";
}

// Types as a user does, key by key.
void type(ThemeTextField* field, const std::string& text) {
    // Key events fill the line edit's undo history, which the tests check later. setText() would
    // clear that history and make the check pointless.
    field->editor()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field->editor(), QString::fromStdString(text));
}

// Qt ignores a mouse click on a disabled button, so the assertion turns that into a failure here
// instead of a timeout further on.
void click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The segments are painted parts of one widget, not buttons, so the click is aimed at the middle
// of the segment's rectangle.
void clickSegment(SegmentedTabs* tabs, int index) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
}

// Every regular file under the folder, with its text.
std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    // Without the option, the iterator would throw at the first folder it may not enter.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file()) continue;
        // Read in binary and in full, so that the text searched is exactly what lies on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        found.emplace_back(entry.path().string(),
                           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return found;
}

// One watched project's row as the Projekty tab holds it: its name over the
// ticket editor and the models section.
class ProjectRowStandIn : public QWidget {
public:
    // The editors get references to the model and the draft, so both must outlive this widget; the
    // fixture's TearDown() sees to that.
    ProjectRowStandIn(AppModel& model, ProjectsDraft& draft, const std::string& key) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        card = new SettingsCard(QString::fromStdString(key), QStringLiteral("folder"));
        outer->addWidget(card);
        // Made without a parent; adding it to the card's layout below gives it one, which then
        // deletes it.
        auto* settings = new QWidget;
        auto* column = new QVBoxLayout(settings);
        column->setContentsMargins(16, 4, 0, 12);
        column->setSpacing(8);
        // Both editors share one draft and one project key, so a single save of the draft carries
        // the edits of either.
        tickets = new TicketsEditor(model, draft, key);
        models = new ProjectModelsSection(model, draft, key);
        column->addWidget(tickets);
        column->addWidget(models);
        card->contentLayout()->addWidget(settings);
        setFixedWidth(640);
    }
    // These pointers are for the tests to reach the parts; Qt's parent and child relation owns the
    // widgets.
    SettingsCard* card;
    TicketsEditor* tickets;
    ProjectModelsSection* models;
};

// Objects are built in a chain, where the hosts use the model, the draft uses the hosts and the
// rows use the draft. TearDown() takes them apart from the other end.
class ProjectExtrasTest : public ConfigWriteTest {
protected:
    void SetUp() override {
        ConfigWriteTest::SetUp();
        writeFile(configPath(), config(home()));
        model_ = std::make_unique<AppModel>(services());
        settle();
        hosts_ = std::make_unique<AppModelHosts>(*model_);
        draft_ = std::make_unique<ProjectsDraft>(*hosts_);
        // Loading finishes later, so the tests may start only once loaded() holds. The model's
        // report is needed too, because saving the draft takes its settings.
        draft_->load();
        ASSERT_TRUE(waitUntil([&] { return draft_->loaded(); }));
        ASSERT_TRUE(model_->report());
    }
    void TearDown() override {
        // Rows go before the draft they edit, and the draft before the hosts it was given. Another
        // order would leave a widget or the draft with a dangling reference.
        rows_.clear();
        draft_.reset();
        hosts_.reset();
    }

    // A fresh row is made at each call, even for a key used before. The vector holds pointers, so
    // a reference returned earlier stays valid when a second row makes the vector grow. Showing it
    // and spinning gives it the visibility and layout that mouse clicks need.
    ProjectRowStandIn& row(const std::string& key) {
        rows_.push_back(std::make_unique<ProjectRowStandIn>(*model_, *draft_, key));
        rows_.back()->show();
        spin();
        return *rows_.back();
    }

    std::unique_ptr<AppModelHosts> hosts_;
    std::unique_ptr<ProjectsDraft> draft_;
    std::vector<std::unique_ptr<ProjectRowStandIn>> rows_;
};

TEST_F(ProjectExtrasTest, SecretsGoOnAndOnlyTheEditsReachConfigJson) {
    // The file on disk is laid out by hand; this is the form a save gives it, and so the base for
    // the expected text.
    const std::string original = ConfigDocument::render(ConfigDocument::parse(*bytes(configPath())));
    ProjectRowStandIn& app = row("web/app");
    ProjectRowStandIn& api = row("web/api");

    // The Jira token, with spaces around it as pasted.
    JiraFields* jira = app.tickets->jiraFields();
    ASSERT_TRUE(jira);
    // The configuration names a file for the token, so the hint about it is shown. With nothing
    // typed there is nothing to store, hence the disabled button.
    EXPECT_TRUE(jira->tokenFileHint()->isVisible());
    EXPECT_FALSE(jira->storeButton()->isEnabled());
    type(jira->tokenField(), "  " + jiraSecret + "  ");
    click(jira->storeButton());
    // The field is emptied on the click, not when the bot has answered. Clearing the text could
    // still leave it in the undo history, so that is checked as well.
    EXPECT_TRUE(jira->tokenField()->text().isEmpty());
    EXPECT_EQ(undoneTexts(*jira->tokenField()->editor()), "") << "undo brings no token back";
    // Storing goes through a bot process, so its outcome comes later than the click.
    ASSERT_TRUE(waitUntil([&] { return !jira->entry().storing(); }));
    ASSERT_TRUE(jira->entry().message());
    EXPECT_EQ(jira->entry().message()->text,
              "Token je ověřený a uložený (projekt Project QRT). Do configu se zapíše tlačítkem Uložit.");
    EXPECT_FALSE(jira->entry().message()->isError);
    // The draft has already let go of the token file and remembers the site as one with a stored
    // token. config.json itself still waits for the save, as the message says.
    EXPECT_FALSE(draft_->project("web/app")->tickets.asJira()->tokenFile);
    EXPECT_TRUE(draft_->storedTokenSites().contains("firma.atlassian.net"));

    // The Linear key.
    LinearKeyPaste* paste = api.tickets->keyPaste();
    ASSERT_TRUE(paste);
    type(paste->keyField(), " " + linearSecret + " ");
    click(paste->saveButton());
    EXPECT_TRUE(paste->keyField()->text().isEmpty());
    EXPECT_EQ(undoneTexts(*paste->keyField()->editor()), "") << "undo brings no key back";
    // The project key becomes a path under the folder: web/api is the file api in the folder web.
    const std::string keyFile = configDir() + "/linear-keys/web/api";
    // The key was typed with a space on both sides. The file holds it trimmed, with one newline at
    // the end, and it is there as soon as the click returns, so no wait is needed.
    EXPECT_EQ(bytes(keyFile), linearSecret + "\n");
    EXPECT_EQ(mode(keyFile), 0600u);
    // The draft gets the path of the key, not the key itself, and that path is what the save
    // writes.
    EXPECT_EQ(draft_->project("web/api")->apiKeyFile(), keyFile);
    ASSERT_TRUE(paste->messageLine()->hint());

    // The project's own models: open, own, a pass-1 model and one more dollar.
    click(app.models->disclosure());
    EXPECT_TRUE(draft_->modelsOpen("web/app"));
    // The opened section must be laid out before segmentRect() can tell where to click.
    spin();
    clickSegment(app.models->modeRow()->segments(), 1);
    // The editor is asked for after the switch to own models, as it belongs to that choice.
    ProjectModelsEditor* editor = app.models->claudeEditor();
    ASSERT_TRUE(editor);
    spin();
    editor->pass1Model()->choose({ModelPickerPlan::ItemKind::latest, "Opus", "opus", false});
    // The project has no cap of its own yet, so the step starts from the 6 in force and gives the
    // 7 expected in the file.
    click(editor->pass1Cap()->stepper()->upButton());
    EXPECT_EQ(app.models->disclosure()->text(), "Modely: vlastní");

    draft_->save(model_->report()->settings);
    ASSERT_TRUE(waitUntil([&] { return !draft_->saving(); }));
    EXPECT_EQ(draft_->problems(), std::vector<std::string>{});
    EXPECT_TRUE(draft_->saved());

    // The expected text is made from the original by plain replacements, so a stray change
    // anywhere else in the file fails the comparison.
    std::string expected = original;
    // Changes the first match in place. The assertion matters because a pattern that is not found
    // would otherwise show up only as a puzzling difference at the end.
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The object naming a file gives way to the plain string that stands for a token kept by the
    // bot.
    replace("\"token\": {\n          \"file\": \"" + home() + "/jira.token\"\n        }", "\"token\": \"stored\"");
    replace("\"tickets\": {\n        \"source\": \"jira\"", "\"tickets\": {\n        \"source\": \"jira\"");
    // Has to follow the replacement of the token, because its pattern contains the word that one
    // put in. The pass 1 members appear as a new claude object after the tickets.
    replace("        \"token\": \"stored\"\n      }\n    },",
            "        \"token\": \"stored\"\n      },\n      \"claude\": {\n        \"pass1\": {\n          \"model\": "
            "\"opus\",\n          \"budgetUsd\": 7\n        }\n      }\n    },");
    replace("\"teamKey\": \"KEB\"", "\"teamKey\": \"KEB\",\n        \"apiKeyFile\": \"" + keyFile + "\"");
    EXPECT_EQ(*bytes(configPath()), expected);
    // The save must leave the configuration readable and writable by its owner alone.
    EXPECT_EQ(mode(configPath()), 0600u);

    // The token went on standard input only.
    const auto stores = callsOf("tickets", "token");
    // One click means one call. Site, user and project are plain arguments, while the token is
    // announced by a flag that says it comes on standard input.
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0], (std::vector<std::string>{"tickets", "token", "--site", "firma.atlassian.net", "--user",
                                                   "jana@firma.cz", "--project", "QRT", "--token-stdin", "--json"}));
    // Looks through the calls of the whole test, not just the one that stored the token.
    for (const auto& call : botCalls())
        for (const auto& argument : call) {
            EXPECT_EQ(argument.find(jiraSecret), std::string::npos);
            EXPECT_EQ(argument.find(linearSecret), std::string::npos);
        }
    // No secret in any file but the key's own and the bot's token store.
    for (const auto& [path, text] : filesUnder(home())) {
        // These two places are meant to hold a secret. The rest of the temporary home, config.json
        // included, is searched for both.
        if (path == keyFile || path.find("/jira-tokens/") != std::string::npos) continue;
        EXPECT_EQ(text.find(jiraSecret), std::string::npos) << path;
        EXPECT_EQ(text.find(linearSecret), std::string::npos) << path;
    }
}

TEST_F(ProjectExtrasTest, ARefusedTokenAndAKeyNameOutsideItsFolderLeaveTheDraftAlone) {
    // Takes the place of the configuration from SetUp(). Here the Jira project names no token
    // file, and the second project has a key that climbs out of a folder when used as a path.
    writeFile(configPath(), R"({"gitlab":{"host":"gitlab.example.cz"},"accounts":[{"id":"work","forge":"gitlab","host":"gitlab.example.cz"}],)"
                            R"("projects":[{"path":"web/app","account":"work","tickets":{"source":"jira",)"
                            R"("site":"firma.atlassian.net","projectKey":"QRT","user":"jana@firma.cz"}},)"
                            R"({"path":"../../outside","account":"work","tickets":{"teamKey":"KEB"}}]})");
    draft_->load();
    // loaded() may still hold from the load in SetUp(), so the wait also asks for a project that
    // exists only in the new file.
    ASSERT_TRUE(waitUntil([&] { return draft_->loaded() && draft_->project("../../outside"); }));
    ProjectRowStandIn& app = row("web/app");
    ProjectRowStandIn& outside = row("../../outside");
    // Kept for the comparison at the end, after both failures.
    const auto before = draft_->watched();

    JiraFields* jira = app.tickets->jiraFields();
    type(jira->tokenField(), "revoked-" + jiraSecret);
    click(jira->storeButton());
    ASSERT_TRUE(waitUntil([&] { return !jira->entry().storing(); }));
    ASSERT_TRUE(jira->entry().message());
    EXPECT_TRUE(jira->entry().message()->isError);
    // The bot's own reason comes first, followed by the advice to paste again. That advice is
    // needed because the field is emptied on failure too.
    EXPECT_EQ(jira->entry().message()->text,
              "Jira refused the token for jana@firma.cz (401); nothing was stored. Vložte token znovu.");
    EXPECT_TRUE(jira->tokenField()->text().isEmpty());

    LinearKeyPaste* paste = outside.tickets->keyPaste();
    type(paste->keyField(), linearSecret);
    click(paste->saveButton());
    ASSERT_TRUE(paste->messageLine()->hint());
    EXPECT_EQ(paste->messageLine()->hint()->text(),
              "Uložení klíče se nepovedlo: klíč projektu „../../outside“ nejde použít jako název souboru");
    EXPECT_TRUE(paste->messageLine()->hint()->isError());
    EXPECT_TRUE(paste->keyField()->text().isEmpty());
    // Joined to the key folder, the project key would lead from linear-keys up two levels and into
    // .config/outside. Neither that file nor the key folder exists, so the name is refused before
    // anything is created.
    EXPECT_FALSE(std::filesystem::exists(home() + "/.config/outside"));
    EXPECT_FALSE(std::filesystem::exists(configDir() + "/linear-keys"));

    // Neither failure may leave a trace in the draft, such as a path to a key that was not
    // written.
    EXPECT_EQ(draft_->watched(), before);
    EXPECT_FALSE(draft_->dirty());
}

TEST_F(ProjectExtrasTest, CodexProjectsRefreshOnlyTheCodexCatalog) {
    ProjectRowStandIn& app = row("web/app");
    // Reads the calls afresh at each use, so the counts before and after can be compared.
    const auto modelCalls = [&] { return callsOf("models", "--json"); };
    const std::size_t before = modelCalls().size();
    click(app.models->disclosure());
    // That something does not happen cannot be waited for, so a longer spin gives an unwanted
    // refresh the time to show up.
    spin(200);
    EXPECT_EQ(modelCalls().size(), before); // Claude: no refresh from here

    app.models->providerRow()->menu()->setFocus();
    // The user picks "Codex" in the provider menu.
    emit app.models->providerRow()->menu()->activated(2);
    EXPECT_EQ(draft_->project("web/app")->provider, Provider::codex);
    ASSERT_TRUE(waitUntil([&] { return modelCalls().size() > before; }));
    // Starts at the old count, so just the calls made since the switch are looked at. A refresh
    // without the provider argument would be one for Claude.
    for (std::size_t index = before; index < modelCalls().size(); ++index)
        EXPECT_EQ(modelCalls()[index], (std::vector<std::string>{"models", "--json", "--provider", "codex"}));
    // The provider is now the project's own, but its models are not, and the label says both.
    EXPECT_EQ(app.models->disclosure()->text(), "Codex · modely: jako výchozí");
    EXPECT_EQ(app.models->modeRow()->footerText(), "Projekt jede podle záložky Modely (modely Codexu).");
}

TEST_F(ProjectExtrasTest, AProjectsOwnClaudeModelsAskForTheCatalogWhenShown) {
    // Guards the point of the test: with a catalog already there, the wait further down would
    // prove nothing.
    ASSERT_FALSE(model_->catalog(Provider::claude)) << "no catalog before anything asks for it";
    // Set in the draft before the row is made, so the row comes up with its editor open and no
    // click is needed.
    draft_->setModelsOpen("web/app", true);
    draft_->setOwnModels(true, "web/app");
    const auto modelCalls = [&] { return callsOf("models", "--json"); };
    const std::size_t before = modelCalls().size();
    ProjectRowStandIn& app = row("web/app");
    ProjectModelsEditor* editor = app.models->claudeEditor();
    ASSERT_TRUE(editor);
    // What the menu says while it loads comes true.
    ASSERT_TRUE(waitUntil([&] { return model_->catalog(Provider::claude).has_value(); }));
    spin();
    // The editor holds several pickers that need the same catalog; asking from each would make
    // more than one call. The Claude call carries no provider argument, unlike the one for Codex.
    ASSERT_EQ(modelCalls().size(), before + 1) << "one refresh for the whole editor";
    EXPECT_EQ(modelCalls().back(), (std::vector<std::string>{"models", "--json"}));
    // The pickers must take the catalog in after they were built. The custom entry is there
    // without any catalog, so one entry would not be enough.
    for (ModelPicker* picker : {editor->pass1Model(), editor->pass2Model(), editor->pass2ModelOnP2()}) {
        EXPECT_NE(picker->footer()->text(), QStringLiteral("Seznam modelů se načítá…"));
        EXPECT_GT(picker->menu()->actions().size(), 1) << "the catalog's models besides Vlastní…";
    }
}

TEST_F(ProjectExtrasTest, PicturesOfAnOpenProjectRow) {
    draft_->setModelsOpen("web/app", true);
    draft_->setOwnModels(true, "web/app");
    ProjectRowStandIn& app = row("web/app");
    ASSERT_TRUE(app.models->claudeEditor());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QImage image = render(app, appearance);
        const QString name = appearance == Appearance::light ? "project_row_open_light" : "project_row_open_dark";
        // An empty path would mean that no picture was written.
        EXPECT_FALSE(savePicture(image, name).isEmpty());
    }
}

// With rows of 20 and 30 in a panel 300 wide, the inset of 12 on both sides leaves 276. The first
// row starts at -1, the second at -1 + 20 = 19 and ends at 49. The panel is 51 tall, which leaves
// two pixels below.
TEST(NestedRows, TheFirstRowIsPulledUpOnePixelAndTheLastHasTwoBelow) {
    NestedRows panel;
    panel.setFixedWidth(300);
    std::vector<QWidget*> rows;
    for (int height : {20, 30}) {
        auto* row = new QWidget;
        row->setFixedHeight(height);
        // The layout makes the panel the parent of the row, so the panel deletes it.
        panel.rowsLayout()->addWidget(row);
        rows.push_back(row);
    }
    panel.show();
    // The height is set from the size hint, and the events are then processed so that the layout
    // has placed the rows before they are measured.
    panel.resize(300, panel.sizeHint().height());
    QApplication::processEvents();
    const auto place = [&](QWidget* row) {
        // Mapped to the panel, because a row's own position counts from its direct parent.
        const QPoint at = row->mapTo(&panel, QPoint());
        return std::vector<int>{at.x(), at.y(), row->width(), row->height()};
    };
    EXPECT_EQ(place(rows[0]), (std::vector<int>{12, -1, 276, 20}));
    EXPECT_EQ(place(rows[1]), (std::vector<int>{12, 19, 276, 30}));
    EXPECT_EQ(panel.sizeHint().height(), 20 + 30 - 1 + 2);
    EXPECT_EQ(panel.height(), 20 + 30 - 1 + 2);
}

} // namespace
} // namespace tessaline::testing
