// The controls every page of the settings window is built from: the page of
// cards with its optional header and bar, the bar, switch, stepper and
// optional-value rows, three ways of showing paths, the box of the bot's
// refusals and the save row. They keep no state of their own: the page sets
// their values and hears the user's changes through their signals, which
// fire only for the user's own actions, never while a value is set.
#pragma once

#include "views/kit/accessibility.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Chip;
class SettingsDraft;

// A page: the optional header, the column of cards (scrolling or not) and
// the optional bar below, on the window's background. The header and the
// cards sit in a centred column at most 760 wide with 16 on either side.
class CardsPage : public QWidget {
    Q_OBJECT
public:
    CardsPage(bool scrolls, QWidget* header = nullptr, QWidget* bar = nullptr, QWidget* parent = nullptr);
    // A scrolling page that fills `tab` edge to edge, with `bar` below.
    static CardsPage* filling(QWidget* tab, QWidget* bar);
    // The column the cards go into, 16 apart.
    QVBoxLayout* cardsLayout() const { return cards_; }
    QScrollArea* scrollArea() const { return scroll_; }
    bool scrolls() const { return scroll_ != nullptr; }

    static constexpr int columnWidth = 760;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* cards_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

// The bar at the bottom of a page: its content inset 16 by 12 on the panel
// colour under a hairline.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// A switch in the brand colour; its title is its accessible name. Space
// flips it from the keyboard. `clicked(bool)` is the user's flip only, by the
// pointer, the keyboard or an assistive technology.
class SwitchToggle : public QAbstractButton, public ClickedToggle {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& title, QWidget* parent = nullptr);
    // Shows a value without telling anyone.
    void setOn(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A labelled row with a switch and an optional hint under it.
class SwitchRow : public LabeledCardRow {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const std::optional<QString>& hint = std::nullopt, QWidget* parent = nullptr);
    SwitchToggle* toggle() const { return toggle_; }
    void setOn(bool on) { toggle_->setOn(on); }

private:
    SwitchToggle* toggle_;
};

// Two buttons, "−" and "+", that move a value by a step within a range. The
// value shown is never changed by the control itself: a value outside the
// range stays as it is until the user presses a button, which then moves it
// to the nearer end of the range. A button is disabled where it could not
// move the value further. Up and Down keys press them.
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(const QString& title, double lower, double upper, double step, QWidget* parent = nullptr);
    double value() const { return value_; }
    // Shows a value without telling anyone.
    void setValue(double value);
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    // The value a press would give; none where the button is disabled.
    static std::optional<double> next(double value, double lower, double upper, double step, bool up);
    QAbstractButton* downButton() const { return down_; }
    QAbstractButton* upButton() const { return up_; }

signals:
    // The user moved the value.
    void stepped(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(bool up);
    void updateButtons();
    double value_ = 0;
    double lower_;
    double upper_;
    double step_;
    QAbstractButton* down_;
    QAbstractButton* up_;
};

// A labelled row with a stepper; callers put the value into the title.
class StepperRow : public LabeledCardRow {
    Q_OBJECT
public:
    StepperRow(const QString& title, double lower, double upper, double step, bool inSwitchColumn = false,
               QWidget* parent = nullptr);
    Stepper* stepper() const { return stepper_; }
    void setTitle(const QString& title);
    QString title() const;

private:
    Stepper* stepper_;
};

// A value that may be off: "bez stropu" while off, else the value and a
// stepper; the switch in the switch column turns it on (with the fallback)
// and off.
class OptionalValueRow : public LabeledCardRow {
    Q_OBJECT
public:
    using Display = std::function<QString(double)>;
    OptionalValueRow(const QString& title, double fallback, double lower, double upper, double step,
                     Display display, const std::optional<QString>& hint = std::nullopt, QWidget* parent = nullptr);
    // Shows a value without telling anyone.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    SwitchToggle* toggle() const { return toggle_; }
    Stepper* stepper() const { return stepper_; }
    QString shownText() const;
    double fallback() const { return fallback_; }

    // What the switch stores: the fallback when turned on, none when off.
    static std::optional<double> switched(bool on, double fallback) {
        return on ? std::optional<double>(fallback) : std::nullopt;
    }

signals:
    // The user switched the value on or off, or stepped it.
    void edited(std::optional<double> value);

private:
    double fallback_;
    Display display_;
    std::optional<double> value_;
    TextBlock* off_;
    TextBlock* shown_;
    Stepper* stepper_;
    SwitchToggle* toggle_;
};

// A path on one line, 11 monospaced in ink3, cut in the middle when long.
class PathText : public TextBlock {
    Q_OBJECT
public:
    explicit PathText(const QString& text, QWidget* parent = nullptr);
};

// Pieces joined into one wrapping 11-pixel text in ink3, the pieces at
// `pathsAt` monospaced. Selectable.
class PathsHint : public SelectableText {
    Q_OBJECT
public:
    PathsHint(const std::vector<QString>& pieces, const std::vector<int>& pathsAt, QWidget* parent = nullptr);
    void setPieces(const std::vector<QString>& pieces, const std::vector<int>& pathsAt);
    QString plainText() const { return plain_; }

private:
    QString plain_;
};

// A prefix and a monospaced path on one line, the path cut in the middle.
class PathNote : public QWidget {
    Q_OBJECT
public:
    PathNote(const QString& prefix, const QString& path, QWidget* parent = nullptr);
    void setNote(const QString& prefix, const QString& path);
    QString prefix() const { return prefix_; }
    QString path() const { return path_; }
    // The path as it fits in the room after the prefix.
    QString shownPath() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The height of the line of text itself.
    int lineBoxHeight() const;
    QString prefix_;
    QString path_;
};

// The bot's refusals under their heading, on a bad tile.
class ProblemsBox : public QWidget {
    Q_OBJECT
public:
    explicit ProblemsBox(QWidget* parent = nullptr);
    void setProblems(const std::vector<std::string>& problems);
    QStringList lines() const;

    static constexpr const char* heading = "Neuloženo: bot konfiguraci odmítl";

private:
    QVBoxLayout* lines_;
    std::vector<std::string> problems_;
};

// The problems, a notice, then the configuration's path, "Uloženo",
// "Načíst znovu" and "Uložit" ("Ukládám…" while saving).
class SaveRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        std::vector<std::string> problems;
        std::optional<std::string> notice;
        bool saved = false;
        bool saving = false;
        bool canSave = false;
        bool operator==(const State&) const = default;
    };

    SaveRow(const QString& configPath, bool defaultAction, QWidget* parent = nullptr);
    void setState(const State& state);
    void setConfigPath(const QString& path);
    ProblemsBox* problemsBox() const { return problems_; }
    Chip* savedChip() const { return saved_; }
    ThemeButton* reloadButton() const { return reload_; }
    ThemeButton* saveButton() const { return save_; }
    QWidget* noticeHolder() const { return notice_; }

signals:
    void reloadClicked();
    void saveClicked();

private:
    bool defaultAction_;
    ProblemsBox* problems_;
    QWidget* notice_;
    QVBoxLayout* noticeLayout_;
    std::optional<std::string> shownNotice_;
    PathText* path_;
    Chip* saved_;
    ThemeButton* reload_;
    ThemeButton* save_;
};

// The settings draft's save row in a bottom bar: "Načíst znovu" loads the
// draft afresh, "Uložit" (also Return) saves it.
class SaveBar : public BottomBar {
    Q_OBJECT
public:
    SaveBar(AppModel& model, SettingsDraft& draft, QWidget* parent = nullptr);
    SaveRow* row() const { return row_; }

private:
    void sync();
    AppModel& model_;
    SettingsDraft& draft_;
    SaveRow* row_;
};

// A page's section of hint lines in `page` placement.
Hints* pageHints(const QString& text, QWidget* parent = nullptr);

} // namespace tessaline
