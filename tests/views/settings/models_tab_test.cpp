// The Modely tab of the settings window offscreen against the stand-in bot
// in a temporary home: choosing a model, an effort and a cap saves exactly
// those members; the re-review model typed and cleared; switching the
// provider whose sections are shown and the default provider; pictures of
// both providers' sections in light and dark.
#include "config_write_fixture.h"

#include "core/config_document.h"
#include "core/json_value.h"
#include "model/settings/settings_draft.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/settings/model_controls.h"
#include "views/settings/models_tab.h"
#include "views/settings/page_controls.h"
#include "views/settings/settings_window.h"
#include "views_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

namespace tessaline::testing {
namespace {

// Pass 1 has a single number as budgetUsd and Claude's pass 2 a map from model to cap, so both
// forms get their cap rows. The soft timeout of 30.5 is there for the row that shows whole
// minutes. No modelDelta is set, so the re-review picker starts on its fallback, the model for
// serious findings.
const std::string modelsConfig =
    R"({"provider":"claude","post":{"mode":"shadow"},)"
    R"("claude":{"pass1":{"model":"sonnet","effort":"xhigh","budgetUsd":6,"softTimeoutMin":30.5,"hardTimeoutMin":35},)"
    R"("pass2":{"modelDefault":"sonnet","modelOnP2":"opus","effort":"xhigh","budgetUsd":{"opus":12,"sonnet":8},)"
    R"("softTimeoutMin":40,"hardTimeoutMin":45},"allowDocker":false,"allowAgentTool":false},)"
    R"("codex":{"pass1":{"model":"sol","effort":"xhigh"},"pass2":{"model":"sol","effort":"xhigh"}}})";

// Brings a compact literal into the layout ConfigDocument writes, so that a saved file can be
// compared with it byte for byte. Without this, spacing alone would make the two differ.
std::string rendered(const std::string& text) {
    return ConfigDocument::render(ConfigDocument::parse(text));
}

// Works on its own copy, so the caller's text stays as it was, and changes just the first match at
// or after the given place. When nothing matches, the test is marked failed and the text comes
// back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to,
                     std::size_t after = 0) {
    const auto at = text.find(from, after);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Serves model pickers, cap rows and picker rows alike, since they share this base; a StepperRow
// is asked for its own title() instead.
QString title(LabeledCardRow* row) {
    return row->labeledRow()->titleBlock()->text();
}

// Tests call open() themselves instead of relying on SetUp(), because the configuration has to be
// on disk before the model and the window are made. The helpers below reach everything through
// window_, so they need open() to have run.
class ModelsTabTest : public ConfigWriteTest {
protected:
    // The window was built on *model_, so it has to go while the model is still alive.
    void TearDown() override { window_.reset(); }

    // The order matters: file, model, window, then the waits. The draft and the Claude catalog
    // both arrive later than the window, and the texts the tests read name models from that
    // catalog. The last spin() lets the sections fill and lay themselves out.
    void open(const std::string& config) {
        writeFile(configPath(), config);
        model_ = std::make_unique<AppModel>(services());
        settle();
        window_ = std::make_unique<SettingsWindow>(*model_, nullptr, SettingsTab::models);
        window_->show();
        ASSERT_TRUE(waitUntil([&] { return window_->draft().loaded(); }));
        ASSERT_TRUE(waitUntil([&] { return model_->catalog(Provider::claude).has_value(); }));
        spin();
        ASSERT_TRUE(tab());
    }

    // The cast gives null if the page is of another type. open() asserts against that, so the
    // other helpers use the result without a check.
    ModelsTab* tab() const { return qobject_cast<ModelsTab*>(window_->page(SettingsTab::models)); }
    SettingsDraft& draft() { return window_->draft(); }
    SaveRow& saveRow() { return *tab()->saveBar()->row(); }

    // The controls of a kind in the shown sections, top to bottom.
    template <class W> std::vector<W*> shown() const {
        // Both providers' sections exist side by side in the tab, so the search starts in the one
        // being shown; searching the whole tab would mix Codex controls into the counts.
        QWidget* sections =
            tab()->shown() == Provider::codex ? tab()->codexSections() : tab()->claudeSections();
        std::vector<W*> found;
        for (W* widget : sections->findChildren<W*>())
            found.push_back(widget);
        // Tests address controls by index, and findChildren() follows the object tree, not the
        // screen. Positions are mapped into the common ancestor because a nested widget's own y
        // counts from its parent. Equal heights keep the order found. The layout must be done
        // before this, or the positions mean nothing.
        std::stable_sort(found.begin(), found.end(), [sections](W* a, W* b) {
            return a->mapTo(sections, QPoint()).y() < b->mapTo(sections, QPoint()).y();
        });
        return found;
    }

    // A prefix is enough, so a test can name an entry without the part that depends on the
    // catalog. Separators are passed over, and null comes back when no entry matches.
    static QAction* action(ModelPicker* picker, const QString& prefix) {
        for (QAction* item : picker->menu()->actions())
            if (!item->isSeparator() && item->text().startsWith(prefix)) return item;
        return nullptr;
    }

    // Setting the index from code does not emit activated(), which Qt keeps for a user's pick, so
    // the signal is sent by hand after the index is in place. findText() gives -1 for an unknown
    // effort, which the assertion catches.
    static void choose(EffortPicker* picker, const QString& effort) {
        const int index = picker->menu()->findText(effort);
        ASSERT_GE(index, 0) << effort.toStdString();
        picker->menu()->setCurrentIndex(index);
        emit picker->menu()->activated(index);
    }

    // Needs a draft that has something to save, or the button is disabled. The click only starts
    // the save, so the result is read after saving() has ended: no problems, and the draft marked
    // as saved.
    void save() {
        ASSERT_TRUE(saveRow().saveButton()->isEnabled());
        saveRow().saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !draft().saving(); }));
        EXPECT_TRUE(draft().problems().empty());
        EXPECT_TRUE(draft().saved());
    }

    std::unique_ptr<SettingsWindow> window_;
};

TEST_F(ModelsTabTest, AModelAnEffortAndACapSaveExactlyThoseMembers) {
    const std::string original = rendered(modelsConfig);
    open(original);
    EXPECT_EQ(tab()->shown(), Provider::claude);
    // The soft timeout of 30.5 is displayed as 30 minutes. If filling the row wrote the shown
    // value back into the draft, the tab would have something to save right after opening.
    EXPECT_FALSE(draft().canSave()) << "showing the tab changes nothing";

    // By position, 0 is the model of pass 1, 2 the one for serious findings in pass 2 and 3 the
    // one for re-reviews.
    const auto pickers = shown<ModelPicker>();
    ASSERT_EQ(pickers.size(), 4u);
    EXPECT_EQ(title(pickers[0]), QStringLiteral("Model"));
    EXPECT_EQ(title(pickers[2]), QStringLiteral("Model při vážném nálezu (P2)"));
    EXPECT_EQ(title(pickers[3]), QStringLiteral("Model pro re-review"));
    // The button joins the choice with what it means now, and the footer gives the full
    // identifier. Both need the catalog that open() waited for.
    EXPECT_EQ(pickers[0]->menuButton()->text(), QStringLiteral("Sonnet · teď Sonnet"));
    EXPECT_EQ(pickers[0]->footer()->text(), QStringLiteral("Teď: claude-sonnet-4-5 (výchozí model)"));
    // The configuration has no modelDelta, so this picker names what it falls back to: modelOnP2,
    // which is opus.
    EXPECT_EQ(pickers[3]->menuButton()->text(), QStringLiteral("Jako při vážném nálezu (Opus · teď Opus)"));

    // Two rows for each pass, soft before hard, so the first two belong to pass 1.
    const auto steppers = shown<StepperRow>();
    ASSERT_EQ(steppers.size(), 4u);
    EXPECT_EQ(steppers[0]->title(), QStringLiteral("Měkký timeout: 30 min")) << "the fraction is dropped";
    EXPECT_EQ(steppers[1]->title(), QStringLiteral("Tvrdý timeout: 35 min"));

    // Pass 1 has one cap, 6. Pass 2 has one row per model it uses, Sonnet with 8 and then Opus
    // with 12, although the configuration lists opus first.
    auto caps = shown<BudgetStepper>();
    ASSERT_EQ(caps.size(), 3u);
    EXPECT_EQ(title(caps[0]), QStringLiteral("Strop průchodu (odhad podle ceníku API): 6,00 $"));
    EXPECT_EQ(title(caps[1]), QStringLiteral("Strop průchodu s modelem Sonnet: 8,00 $"));
    EXPECT_EQ(title(caps[2]), QStringLiteral("Strop průchodu s modelem Opus: 12,00 $"));
    EXPECT_EQ(caps[0]->footer()->text(), QStringLiteral("Zatím žádný průchod s tímto modelem."));

    // Pass 1: the model Opus, the effort "high", a cap one dollar higher.
    QAction* opus = action(pickers[0], QStringLiteral("Opus · teď"));
    ASSERT_TRUE(opus);
    // Triggering the action stands for picking it in the menu, without opening a popup. The
    // widgets collected above are still the ones in use afterwards.
    opus->trigger();
    EXPECT_EQ(pickers[0]->menuButton()->text(), QStringLiteral("Opus · teď Opus"));
    const auto efforts = shown<EffortPicker>();
    ASSERT_EQ(efforts.size(), 2u);
    choose(efforts[0], QStringLiteral("high"));
    // One step is one dollar, so 6 becomes 7, and the title follows at once, before any save.
    caps[0]->stepper()->upButton()->click();
    EXPECT_EQ(title(caps[0]), QStringLiteral("Strop průchodu (odhad podle ceníku API): 7,00 $"));
    EXPECT_TRUE(draft().canSave());
    save();

    // First matches are enough here because Claude's pass 1 comes first in the text. The effort
    // xhigh stands there four times, and just the first turns into high. The key modelDefault does
    // not match, since the pattern includes the closing quote of the key.
    std::string expected = replaced(original, "\"model\": \"sonnet\"", "\"model\": \"opus\"");
    expected = replaced(expected, "\"effort\": \"xhigh\"", "\"effort\": \"high\"");
    expected = replaced(expected, "\"budgetUsd\": 6", "\"budgetUsd\": 7");
    const auto written = bytes(configPath());
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, expected) << "three members changed, every other byte as it was";
}

TEST_F(ModelsTabTest, TheReReviewModelTypedAndClearedAndCapRowsFollowThePass2Models) {
    const std::string original = rendered(modelsConfig);
    open(original);
    // The same picker is used to the end of the test, so the pointer also checks that typing and
    // choosing do not replace the widget.
    ModelPicker* delta = shown<ModelPicker>()[3];
    ASSERT_TRUE(action(delta, QStringLiteral("Vlastní…")));
    action(delta, QStringLiteral("Vlastní…"))->trigger();
    EXPECT_TRUE(delta->typing());
    EXPECT_TRUE(delta->field()->isVisible());
    EXPECT_TRUE(delta->field()->editor()->hasFocus());
    // An empty field means the fallback, so the placeholder says which model would then be used.
    EXPECT_EQ(delta->field()->editor()->placeholderText(),
              QStringLiteral("Jako při vážném nálezu (Opus · teď Opus)"));
    QTest::keyClicks(delta->field()->editor(), QStringLiteral("haiku-next"));
    QTest::keyClick(delta->field()->editor(), Qt::Key_Return);
    EXPECT_FALSE(draft().saving()) << "Return ends typing and does not save";
    EXPECT_FALSE(delta->typing());
    EXPECT_FALSE(delta->field()->isVisible());
    // A name missing from the catalog is kept as typed; it earns a warning in the footer but is
    // not refused.
    EXPECT_EQ(draft().settings().pass2ModelDelta, "haiku-next");
    EXPECT_EQ(delta->menuButton()->text(), QStringLiteral("haiku-next"));
    EXPECT_EQ(delta->footer()->text(), QStringLiteral("Claude Code tento model nezná, ověř název"));
    EXPECT_TRUE(delta->footer()->warns());

    // Back to "as for serious findings": the member is absent again, nothing to save.
    action(delta, QStringLiteral("Jako při vážném nálezu"))->trigger();
    // The optional is empty again, not an empty string. Since the draft now equals what was
    // loaded, there is nothing to save, although it was edited twice on the way.
    EXPECT_FALSE(draft().settings().pass2ModelDelta);
    EXPECT_EQ(delta->menuButton()->text(), QStringLiteral("Jako při vážném nálezu (Opus · teď Opus)"));
    EXPECT_FALSE(draft().canSave());

    // Haiku for re-reviews: a third cap row, showing the largest cap; the other rows stay the same widgets.
    const auto before = shown<BudgetStepper>();
    ASSERT_EQ(before.size(), 3u);
    // Pass 2 now uses Sonnet, Opus and Haiku. Haiku has no cap in the map, so its row starts from
    // the larger of 8 and 12.
    action(delta, QStringLiteral("Haiku · teď"))->trigger();
    // The new row needs its place in the layout before shown() can sort it to the end.
    spin();
    const auto after = shown<BudgetStepper>();
    ASSERT_EQ(after.size(), 4u);
    // Compares pointers, not contents: rows already there must survive the arrival of another one,
    // along with any focus they hold.
    EXPECT_EQ(std::vector<BudgetStepper*>(after.begin(), after.begin() + 3), before);
    EXPECT_EQ(title(after[3]), QStringLiteral("Strop průchodu s modelem Haiku: 12,00 $"));
    after[3]->stepper()->downButton()->click();
    EXPECT_EQ(title(after[3]), QStringLiteral("Strop průchodu s modelem Haiku: 11,00 $"));
    save();
    const auto written = bytes(configPath());
    ASSERT_TRUE(written);
    // Parsed instead of compared as text, because this test does not fix where the new members are
    // placed in the file.
    const JSONValue config = JSONValue::parse(*written);
    ASSERT_TRUE(config.findAt({"claude", "pass2", "modelDelta"}));
    EXPECT_EQ(config.findAt({"claude", "pass2", "modelDelta"})->stringValue(), "haiku");
    ASSERT_TRUE(config.findAt({"claude", "pass2", "budgetUsd", "haiku"}));
    EXPECT_EQ(config.findAt({"claude", "pass2", "budgetUsd", "haiku"})->doubleValue(), 11);
    // Haiku's cap started from this value, and stepping it down to 11 must leave Opus at 12.
    EXPECT_EQ(config.findAt({"claude", "pass2", "budgetUsd", "opus"})->doubleValue(), 12);
}

TEST_F(ModelsTabTest, EditingCodexAndChangingTheDefaultProvider) {
    open(rendered(modelsConfig));
    const auto rows = tab()->findChildren<PickerRow*>();
    PickerRow* defaultProvider = nullptr;
    PickerRow* edited = nullptr;
    // Both rows are found by their titles, as the tab holds several rows of this kind. The
    // pointers stay null when a title is missing, which the assertion below reports before they
    // are used.
    for (PickerRow* row : rows) {
        if (title(row) == QStringLiteral("Výchozí provider")) defaultProvider = row;
        if (title(row) == QStringLiteral("Upravit modely")) edited = row;
    }
    ASSERT_TRUE(defaultProvider && edited);
    edited->setSelection(QStringLiteral("codex"));
    EXPECT_EQ(tab()->shown(), Provider::codex);
    EXPECT_TRUE(tab()->codexSections()->isVisible());
    EXPECT_FALSE(tab()->claudeSections()->isVisible());
    // Which sections are shown is the tab's own state, while the default provider is part of the
    // draft. Mixing them up would make merely looking at Codex a change to save.
    EXPECT_EQ(draft().settings().provider, Provider::claude) << "only the shown sections change";
    EXPECT_FALSE(draft().canSave());
    // open() waited for the Claude catalog alone; showing the Codex sections is what brings the
    // other one.
    ASSERT_TRUE(waitUntil([&] { return model_->catalog(Provider::codex).has_value(); }))
        << "the Codex catalog is refreshed";
    spin();
    const auto pickers = shown<ModelPicker>();
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_EQ(pickers[0]->menuButton()->text(), QStringLiteral("Sol (sol)"));
    // The codex part of the configuration sets no timeouts, yet both passes still show their two
    // rows.
    EXPECT_EQ(shown<StepperRow>().size(), 4u);
    EXPECT_TRUE(shown<BudgetStepper>().empty()) << "Codex has no cost caps";

    // Back to Claude under "Upravit modely", then Codex as the default provider.
    edited->setSelection(QStringLiteral("claude"));
    EXPECT_EQ(tab()->shown(), Provider::claude);
    defaultProvider->setSelection(QStringLiteral("codex"));
    EXPECT_EQ(draft().settings().provider, Provider::codex);
    EXPECT_EQ(tab()->shown(), Provider::codex) << "the tab's own choice gives way";
    EXPECT_EQ(edited->selection(), QVariant(QStringLiteral("codex")));
    EXPECT_TRUE(draft().canSave());
}

TEST_F(ModelsTabTest, PicturesOfBothProvidersInLightAndDark) {
    open(rendered(modelsConfig));
    for (Provider provider : {Provider::claude, Provider::codex}) {
        // The tab opens on Claude, so that provider needs no switch and comes first.
        if (provider == Provider::codex) {
            for (PickerRow* row : tab()->findChildren<PickerRow*>())
                if (title(row) == QStringLiteral("Upravit modely"))
                    row->setSelection(QStringLiteral("codex"));
            ASSERT_TRUE(waitUntil([&] { return model_->catalog(Provider::codex).has_value(); }));
        }
        spin(100);
        const QString name = provider == Provider::codex ? QStringLiteral("codex") : QStringLiteral("claude");
        // The content of the scroll area can be taller than the window, so it is also drawn whole
        // to show what is scrolled out of sight.
        QWidget* content = tab()->page()->scrollArea()->widget();
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QString suffix =
                appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QImage image = render(*window_, appearance, QSize(680, 720));
            savePicture(image, QStringLiteral("settings_models_%1_%2").arg(name, suffix));
            // The point lies near the left edge, beside the cards. A colour within 8 of the
            // theme's background shows that the appearance really took effect.
            EXPECT_LE(distance(image.pixelColor(6, 200), Theme::background().resolve(appearance)), 8);
            // The content is drawn directly below, not through render(), so the appearance has to
            // be set here.
            AppearanceMonitor::instance().force(appearance);
            QImage full(content->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and with DrawChildren alone the widget paints
            // no background of its own, so the image is filled first.
            full.fill(Theme::background().resolve(appearance));
            content->render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
            savePicture(full, QStringLiteral("settings_models_%1_full_%2").arg(name, suffix));
        }
    }
    // The monitor is shared by the whole process; a forced dark appearance would carry over into
    // the next test.
    AppearanceMonitor::instance().force(Appearance::light);
}

} // namespace
} // namespace tessaline::testing
