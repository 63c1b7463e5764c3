// The top of the popover and the update screen: the header, the tile of a
// stop waiting for running reviews, the update-required section with its
// footer, and the quit and settings buttons both footers share.
#pragma once

#include "model/popover/header_plan.h"
#include "views/kit/accessibility.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Chip;
class SelectableText;
class StatusDot;
class WindowHost;

// A monochrome symbol of the kit at a size, in an ink.
class SymbolImage : public QWidget {
    Q_OBJECT
public:
    SymbolImage(const QString& symbol, double size, const Ink& ink, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double size_;
    Ink ink_;
};

// A small on/off switch tinted brand. It only shows what it is given: a
// click (by the pointer, Space or any action of an assistive technology)
// asks for the other state (switchRequested) and leaves the shown state to
// the owner.
class BotSwitch : public QAbstractButton, public ClickedToggle {
    Q_OBJECT
public:
    explicit BotSwitch(QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    // `known` false: the agent's state is not known; `on` is what the user
    // last asked for, which a click turns the other way.
    void setOn(bool on, bool known = true);
    bool stateUnknown() const override { return !known_; }
    QSize sizeHint() const override { return {30, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void switchRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click asks; it does not flip the shown state.
    void nextCheckState() override;

private:
    bool on_ = false;
    bool known_ = true;
};

// The theme colour of a status dot.
const ThemeColor& statusInkColor(StatusInk ink);

class HeaderSection : public QWidget {
    Q_OBJECT
public:
    explicit HeaderSection(AppModel& model, QWidget* parent = nullptr);

    void apply(const HeaderPlan& plan);
    // The daily cap's menu after the day line (shown only with a report).
    void setCapMenu(QWidget* capMenu);
    // The note of an update waiting for running reviews.
    void setPostponedUpdateNote(QWidget* note);

    BotSwitch* botSwitch() const { return switch_; }
    Chip* postModeChip() const { return chip_; }
    StatusDot* statusDot() const { return dot_; }
    TextBlock* statusLine() const { return status_; }
    TextBlock* dayLine() const { return day_; }
    TextBlock* weekLine() const { return week_; }
    TextBlock* errorLine() const { return error_; }
    // The lines of the bot's files that cannot be read: one block per file.
    QWidget* readErrors() const { return readErrors_; }
    const std::vector<TextBlock*>& readErrorLines() const { return readErrorLines_; }
    const HeaderPlan& plan() const { return plan_; }

private:
    AppModel& model_;
    HeaderPlan plan_;
    Chip* chip_;
    BotSwitch* switch_;
    StatusDot* dot_;
    TextBlock* status_;
    QWidget* dayRow_;
    TextBlock* day_;
    TextBlock* capDot_;
    QWidget* capMenu_ = nullptr;
    QHBoxLayout* dayLayout_;
    TextBlock* week_;
    QVBoxLayout* postponed_;
    TextBlock* error_;
    QWidget* readErrors_;
    QVBoxLayout* readErrorsLayout_;
    std::vector<TextBlock*> readErrorLines_;
};

class PendingStopSection : public QWidget {
    Q_OBJECT
public:
    explicit PendingStopSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const PendingStopPlan& plan);
    TextBlock* label() const { return label_; }
    ThemeButton* stopButton() const { return stop_; }
    ThemeButton* keepButton() const { return keep_; }

private:
    AppModel& model_;
    TextBlock* label_;
    QWidget* buttons_;
    ThemeButton* stop_;
    ThemeButton* keep_;
};

class UpdateRequiredSection : public QWidget {
    Q_OBJECT
public:
    explicit UpdateRequiredSection(QWidget* parent = nullptr);
    void apply(const UpdateRequiredPlan& plan);
    // The updater's own views: the update button and the postponed note.
    void setUpdateNowButton(QWidget* button);
    void setPostponedUpdateNote(QWidget* note);
    TextBlock* title() const { return title_; }
    TextBlock* text() const { return text_; }
    SelectableText* message() const { return message_; }
    TextBlock* reviewsNote() const { return note_; }

private:
    SymbolImage* icon_;
    TextBlock* title_;
    TextBlock* text_;
    SelectableText* message_;
    QHBoxLayout* updateRow_;
    TextBlock* note_;
    QVBoxLayout* postponed_;
};

// "Ukončit" (Ctrl+Q): asks the model whether to quit now, later (after the
// stop question) or not at all, and quits the application when it says now.
class QuitButton : public ThemeButton {
    Q_OBJECT
public:
    QuitButton(AppModel& model, WindowHost& host, QWidget* parent = nullptr);
};

// "Nastavení…": opens the settings window through the window host.
class SettingsButton : public ThemeButton {
    Q_OBJECT
public:
    explicit SettingsButton(WindowHost& host, QWidget* parent = nullptr);
};

// Settings, the log, a gap and quit: the footer of the update screen.
class UpdateRequiredFooter : public QWidget {
    Q_OBJECT
public:
    UpdateRequiredFooter(AppModel& model, WindowHost& host, QWidget* parent = nullptr);
};

} // namespace tessaline
