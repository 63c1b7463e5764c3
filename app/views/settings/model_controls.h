// The rows that edit one review pass: the model picker (a menu of the
// provider's catalog with a free-text field for a model of one's own), the
// effort picker and the budget stepper of a pass's USD cap. They serve both
// the global settings and a project's own values: given the value an empty
// field inherits, a picker offers it as a choice of its own.
//
// The rows show what they are given (set…), read the catalog from the app
// model and redraw when it changes, and tell only the user's own choices
// through their signals, never while a value is being set.
#pragma once

#include "core/forge.h"
#include "model/settings/model_controls.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/theme_button.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QMenu;

namespace tessaline {

class AppModel;
class Stepper;
class ThemeTextField;

// A small bordered button showing a symbol instead of text.
class SymbolButton : public ThemeButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& painter, const QRectF& label, const QColor& ink) override;

private:
    QString symbol_;
};

// A bordered button that opens a menu: its title, then a chevron. It keeps
// its ideal width.
class MenuButton : public ThemeButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& painter, const QRectF& label, const QColor& ink) override;
};

// Hint lines in one placement, each in holdInk (warning) or ink3 (info);
// hidden while there are none. Lines are updated in place.
class NoteList : public QWidget {
    Q_OBJECT
public:
    explicit NoteList(Hints::Placement placement, QWidget* parent = nullptr);
    void setNotes(const std::vector<ChoiceNote>& notes);
    void setNote(const std::optional<ChoiceNote>& note);
    const std::vector<ChoiceNote>& notes() const { return notes_; }
    // The one line of a footer, "" while hidden.
    QString text() const;
    bool warns() const { return !notes_.empty() && notes_.front().tone == ChoiceNote::Tone::warning; }

private:
    Hints* hints_;
    std::vector<Hint*> lines_;
    std::vector<ChoiceNote> notes_;
};

class ModelPicker : public LabeledCardRow {
    Q_OBJECT
public:
    ModelPicker(AppModel& model, const QString& title, Provider provider, QWidget* parent = nullptr);

    // Shows the value ("" = not set) without telling anyone.
    void setValue(const std::string& value);
    const std::string& value() const { return value_; }
    // Inheriting when given: an empty value stands for `inherited`, and the
    // menu offers it first, titled by `title` (Labels::inheritedTitle when empty).
    void setInherited(const std::optional<std::string>& inherited, InheritedTitle title = {});
    void setProvider(Provider provider);
    Provider provider() const { return provider_; }

    const ModelPickerPlan& plan() const { return plan_; }
    bool typing() const { return state_.typing(); }
    MenuButton* menuButton() const { return button_; }
    QMenu* menu() const { return menu_; }
    ThemeTextField* field() const { return field_; }
    NoteList* footer() const { return footer_; }

    // What the user's choices do, as the menu's items and the field do them.
    void choose(const ModelPickerPlan::Item& item);
    void startTyping();

signals:
    // The user chose or typed a value.
    void edited(const std::string& value);

protected:
    // Return in the field ends typing; it does not reach the page's save key.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildMenu();
    void store(const std::string& value);

    AppModel& model_;
    Provider provider_;
    std::string value_;
    std::optional<std::string> inherited_;
    InheritedTitle inheritedTitle_;
    ModelPickerState state_;
    ModelPickerPlan plan_;
    bool menuBuilt_ = false;
    ThemeTextField* field_;
    MenuButton* button_;
    QMenu* menu_;
    NoteList* footer_;
};

class EffortPicker : public LabeledCardRow {
    Q_OBJECT
public:
    EffortPicker(AppModel& model, Provider provider, QWidget* parent = nullptr);

    // The models whose efforts count: one for pass 1, the three pass-2 models for pass 2.
    void setModels(const std::vector<std::string>& models);
    // Shows the selection ("" = not set) without telling anyone.
    void setSelection(const std::string& selection);
    const std::string& selection() const { return selection_; }
    // Inheriting when given: the first entry, tagged "", stands for it.
    void setInherited(const std::optional<std::string>& inherited);
    void setProvider(Provider provider);

    const EffortPickerPlan& plan() const { return plan_; }
    QComboBox* menu() const { return menu_; }
    NoteList* footer() const { return footer_; }

signals:
    // The user chose an effort ("" for the inherited entry).
    void edited(const std::string& selection);

private:
    void refresh();

    AppModel& model_;
    Provider provider_;
    std::vector<std::string> models_;
    std::string selection_;
    std::optional<std::string> inherited_;
    EffortPickerPlan plan_;
    bool built_ = false;
    QComboBox* menu_;
    NoteList* footer_;
};

class BudgetStepper : public LabeledCardRow {
    Q_OBJECT
public:
    explicit BudgetStepper(const QString& title, QWidget* parent = nullptr);

    // A global cap: shows the amount without telling anyone.
    void setValue(double usd, const std::optional<PassCosts>& costs);
    // A project's cap as its editor shows it.
    void setProjectCap(const ModelOverride::ShownCap& cap, const std::optional<PassCosts>& costs);
    QString title() const { return title_; }

    const BudgetStepperPlan& plan() const { return plan_; }
    Stepper* stepper() const { return stepper_; }
    SymbolButton* resetButton() const { return reset_; }
    NoteList* footer() const { return footer_; }

signals:
    // The user stepped the cap.
    void edited(double usd);
    // The user asked for the inherited cap again (a project's own cap only).
    void resetRequested();

private:
    void display(const BudgetStepperPlan& plan, double value);

    QString title_;
    BudgetStepperPlan plan_;
    Stepper* stepper_;
    SymbolButton* reset_;
    NoteList* footer_;
};

} // namespace tessaline
