// The onboarding window's content: the header, the intro, the spinner of the
// first check pass, one row per environment check with its fixes, the
// model's notice and the buttons "Zkontrolovat znovu" and "Hotovo". It draws
// the onboarding plan in place: rows are kept by check id, so a token typed
// into a row survives every new pass; the mode and profile chosen for a new
// configuration live as long as the window.
#pragma once

#include "model/onboarding/onboarding_actions.h"
#include "model/onboarding/onboarding_plan.h"
#include "views/kit/accessibility.h"
#include "views/kit/text_block.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Caption;
class Chip;
class Hint;
class ScrollWhenTall;
class Spinner;
class ThemeButton;
class ThemeTextField;

// A check's state mark: a symbol in a tone.
class StateMark : public QWidget {
    Q_OBJECT
public:
    explicit StateMark(QWidget* parent = nullptr);
    void setMark(const QString& symbol, PlanTone tone);
    QString symbol() const { return symbol_; }
    PlanTone tone() const { return tone_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    PlanTone tone_ = PlanTone::neutral;
};

// One option of a radio group over its whole width: the radio mark, then its
// title over an optional summary. The whole rectangle takes clicks; the
// group's owner decides which option is on.
class RadioChoiceRow : public QRadioButton, public ClickedToggle {
    Q_OBJECT
public:
    explicit RadioChoiceRow(const ChoicePlan& plan, QWidget* parent = nullptr);
    void apply(const ChoicePlan& plan);
    const std::string& raw() const { return raw_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void chosen(const std::string& raw);

protected:
    bool hitButton(const QPoint& position) const override;
    // A click chooses: the option chosen already stays so, never unchecked
    // on the way.
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string raw_;
    TextBlock* title_ = nullptr;
    TextBlock* summary_ = nullptr;
};

// The found logins of the accounts check, each with "Přidat".
class LoginsFound : public QWidget {
    Q_OBJECT
public:
    explicit LoginsFound(QWidget* parent = nullptr);
    void apply(const std::vector<FoundLoginPlan>& logins);
    // The "Přidat" button of a login, by its id.
    ThemeButton* addButton(const std::string& id) const;

signals:
    void addRequested(const AccountsReport::Login& login);

private:
    struct Row {
        QWidget* widget = nullptr;
        Chip* forge = nullptr;
        QWidget* text = nullptr;
        ThemeButton* add = nullptr;
        FoundLoginPlan plan;
    };
    QVBoxLayout* rows_ = nullptr;
    std::map<std::string, Row> byId_;
};

// One check: its mark, title and fix buttons, detail, hint, found logins,
// the Codex login state, the choices of a new configuration or the token
// field.
class CheckRowView : public QWidget {
    Q_OBJECT
public:
    explicit CheckRowView(const std::string& id, QWidget* parent = nullptr);
    void apply(const CheckRowPlan& plan);

    const std::string& id() const { return id_; }
    const CheckRowPlan& plan() const { return plan_; }
    StateMark* mark() const { return mark_; }
    TextBlock* titleBlock() const { return title_; }
    QWidget* detail() const { return detail_; }
    QString detailText() const;
    Hint* hint() const { return hint_; }
    const std::vector<ThemeButton*>& fixButtons() const { return buttons_; }
    LoginsFound* logins() const { return logins_; }
    Hint* codexLine() const { return codex_; }
    QWidget* configChoices() const { return config_; }
    const std::vector<RadioChoiceRow*>& modeRows() const { return modes_; }
    const std::vector<RadioChoiceRow*>& profileRows() const { return profiles_; }
    Hint* profileHint() const { return profileHint_; }
    ThemeTextField* tokenField() const { return token_; }
    ThemeButton* saveButton() const { return save_; }

signals:
    void performRequested(const CheckResult::Action& action);
    // The token typed into the row, taken out of the field already.
    void saveRequested(CheckResult::Action::Kind kind, const QString& secret);
    void addLoginRequested(const AccountsReport::Login& login);
    void modeChosen(const std::string& mode);
    void profileChosen(const std::string& profile);

private:
    void applyButtons();
    void applyConfigChoices();
    void applyTokenField();
    void updateSaveButton();
    void takeToken();

    std::string id_;
    CheckRowPlan plan_;
    bool applied_ = false;
    StateMark* mark_ = nullptr;
    TextBlock* title_ = nullptr;
    QHBoxLayout* buttonsLayout_ = nullptr;
    std::vector<ThemeButton*> buttons_;
    QWidget* detail_ = nullptr;
    Hint* hint_ = nullptr;
    LoginsFound* logins_ = nullptr;
    Hint* codex_ = nullptr;
    QWidget* config_ = nullptr;
    QVBoxLayout* configLayout_ = nullptr;
    QWidget* profilesBox_ = nullptr;
    QVBoxLayout* profilesLayout_ = nullptr;
    std::vector<RadioChoiceRow*> modes_;
    std::vector<RadioChoiceRow*> profiles_;
    Hint* profileHint_ = nullptr;
    QWidget* tokenRow_ = nullptr;
    QHBoxLayout* tokenLayout_ = nullptr;
    ThemeTextField* token_ = nullptr;
    std::optional<CheckResult::Action::Kind> tokenKind_;
    ThemeButton* save_ = nullptr;
};

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // `choices` are the opener's: the post mode "live" and the frugal profile.
    explicit OnboardingView(AppModel& model, OnboardingChoices choices = {}, QWidget* parent = nullptr);
    // The window's content for the shell's window registry.
    static QWidget* create(AppModel& model);

    const OnboardingPlan& plan() const { return plan_; }
    const OnboardingChoices& choices() const { return choices_; }
    OnboardingActions& actions() { return actions_; }
    // The rows in the order shown.
    std::vector<CheckRowView*> rows() const;
    CheckRowView* row(const std::string& id) const;
    QWidget* progress() const { return progress_; }
    QWidget* notice() const { return notice_; }
    QString noticeText() const;
    ThemeButton* recheckButton() const { return recheck_; }
    ThemeButton* doneButton() const { return done_; }
    ScrollWhenTall* scroller() const { return scroll_; }

    // Draws the model's state now (it is otherwise drawn once per turn of
    // the event loop after a change).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void schedule();
    void applyRows();
    CheckRowView* makeRow(const std::string& id);
    void finish();

    AppModel& model_;
    AppModelOnboarding host_;
    OnboardingActions actions_;
    OnboardingChoices choices_;
    OnboardingPlan plan_;
    bool scheduled_ = false;
    ScrollWhenTall* scroll_ = nullptr;
    QWidget* progress_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::map<std::string, CheckRowView*> rows_;
    QWidget* notice_ = nullptr;
    ThemeButton* recheck_ = nullptr;
    ThemeButton* done_ = nullptr;
};

} // namespace tessaline
