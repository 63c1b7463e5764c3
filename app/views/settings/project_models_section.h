// The models section of a watched project's row on the Projekty tab: a
// disclosure line with the project's model summary and, while open, the
// provider, post-mode and models choices on an inset panel, followed by the
// editor of the effective provider's own models. Whether it is open lives in
// the projects draft, so it survives the rows being rebuilt; every change goes
// into the draft.
#pragma once

#include "model/settings/project_models_plan.h"
#include "views/kit/accessibility.h"

#include <QAbstractButton>
#include <functional>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class BudgetStepper;
class EffortPicker;
class Hints;
class LabeledCardRow;
class ModelPicker;
class ProjectsDraft;
class SegmentedTabs;

// The line that opens and closes the section: a chevron and the summary in
// 11.5 medium ink2. Space and Return toggle it from the keyboard.
class DisclosureLine : public QAbstractButton, public ClickedToggle {
    Q_OBJECT
public:
    explicit DisclosureLine(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect(int width) const;
};

// The inset panel holding the rows: sunken, hairline border, radius 10,
// 12 in from either side, small controls. The rows start one pixel above the
// panel (the first row's top edge lies under the border, which clips it) and
// end two above its bottom.
class NestedRows : public QWidget {
    Q_OBJECT
public:
    static constexpr int topInset = -1;
    static constexpr int bottomInset = 2;

    explicit NestedRows(QWidget* parent = nullptr);
    QVBoxLayout* rowsLayout() const { return rows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeRows();

    // The rows' own widget, placed by hand: a layout takes a negative margin
    // for "the style's".
    QWidget* rowsHolder_;
    QVBoxLayout* rows_;
};

// A choice row of the section: a menu or segments whose titles can change;
// `chosen` is the user's choice only.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    ChoiceRow(const QString& title, bool segmented, QWidget* parent = nullptr);
    // Titles with the index each stands for, and the index shown.
    void setChoices(const std::vector<QString>& titles, int selected);
    // The footer's hint in `ink`, none hides it.
    void setFooter(const std::optional<QString>& text, bool warns);
    LabeledCardRow* row() const { return row_; }
    QComboBox* menu() const { return menu_; }
    SegmentedTabs* segments() const { return segments_; }
    QString footerText() const { return footerText_; }

signals:
    void chosen(int index);

private:
    LabeledCardRow* row_ = nullptr;
    QComboBox* menu_ = nullptr;
    SegmentedTabs* segments_ = nullptr;
    QWidget* footerHolder_ = nullptr;
    Hints* footer_ = nullptr;
    QString footerText_;
    bool footerWarns_ = false;
};

// The Claude override's rows.
class ProjectModelsEditor : public QWidget {
    Q_OBJECT
public:
    ProjectModelsEditor(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);
    void apply(const ProjectClaudeEditorPlan& plan);

    ModelPicker* pass1Model() const { return pass1Model_; }
    EffortPicker* pass1Effort() const { return pass1Effort_; }
    BudgetStepper* pass1Cap() const { return pass1Cap_; }
    ModelPicker* pass2Model() const { return pass2Model_; }
    ModelPicker* pass2ModelOnP2() const { return pass2ModelOnP2_; }
    ModelPicker* pass2ModelDelta() const { return pass2ModelDelta_; }
    EffortPicker* pass2Effort() const { return pass2Effort_; }
    const std::vector<std::pair<std::string, BudgetStepper*>>& pass2Caps() const { return pass2Caps_; }

protected:
    // Its model menus need the Claude catalog: shown, it asks the model for it.
    void showEvent(QShowEvent* event) override;

private:
    void edit(const std::function<void(ModelOverride&)>& change);

    AppModel& model_;
    ProjectsDraft& draft_;
    std::string key_;
    QVBoxLayout* capsLayout_;
    ModelPicker* pass1Model_;
    EffortPicker* pass1Effort_;
    BudgetStepper* pass1Cap_;
    ModelPicker* pass2Model_;
    ModelPicker* pass2ModelOnP2_;
    ModelPicker* pass2ModelDelta_;
    EffortPicker* pass2Effort_;
    std::vector<std::pair<std::string, BudgetStepper*>> pass2Caps_;
};

// The Codex override's rows.
class ProjectCodexModelsEditor : public QWidget {
    Q_OBJECT
public:
    ProjectCodexModelsEditor(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);
    void apply(const ProjectCodexEditorPlan& plan);

    ModelPicker* pass1Model() const { return pass1Model_; }
    EffortPicker* pass1Effort() const { return pass1Effort_; }
    ModelPicker* pass2Model() const { return pass2Model_; }
    EffortPicker* pass2Effort() const { return pass2Effort_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edit(const std::function<void(CodexOverride&)>& change);

    AppModel& model_;
    ProjectsDraft& draft_;
    std::string key_;
    ModelPicker* pass1Model_;
    EffortPicker* pass1Effort_;
    ModelPicker* pass2Model_;
    EffortPicker* pass2Effort_;
};

class ProjectModelsSection : public QWidget {
    Q_OBJECT
public:
    ProjectModelsSection(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);

    // Reads the draft and the model again and updates what changed.
    void sync();

    const std::string& key() const { return key_; }
    const ProjectModelsPlan& plan() const { return plan_; }
    bool expanded() const;
    DisclosureLine* disclosure() const { return disclosure_; }
    NestedRows* panel() const { return panel_; }
    ChoiceRow* providerRow() const { return provider_; }
    ChoiceRow* postModeRow() const { return postMode_; }
    ChoiceRow* modeRow() const { return mode_; }
    ProjectModelsEditor* claudeEditor() const { return claude_; }
    ProjectCodexModelsEditor* codexEditor() const { return codex_; }

private:
    void refreshCodex();

    AppModel& model_;
    ProjectsDraft& draft_;
    std::string key_;
    ProjectModelsPlan plan_;
    std::optional<Provider> refreshedFor_; // the provider of the last look at the open content
    DisclosureLine* disclosure_;
    QWidget* content_;
    NestedRows* panel_;
    ChoiceRow* provider_;
    ChoiceRow* postMode_;
    ChoiceRow* mode_;
    ProjectModelsEditor* claude_ = nullptr;
    ProjectCodexModelsEditor* codex_ = nullptr;
};

} // namespace tessaline
