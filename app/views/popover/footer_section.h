// The normal popover's footer row (settings, log, more actions, quit), the
// more-actions menu with the pause item, and the pause tile of the overview.
#pragma once

#include "model/popover/pause_plan.h"
#include "views/kit/theme_button.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QHBoxLayout;

namespace tessaline {

class AppModel;
class InlineMarkdownText;
class SymbolImage;
class WindowHost;

// The pause item: "Pokračovat (pauza do …)" while paused, else the
// "Pozastavit" submenu of one hour, four hours and tomorrow 8:00.
namespace PauseMenu {
void addTo(QMenu* menu, AppModel& model, const PauseMenuPlan& plan);
}

// A small secondary button showing "…" that opens the menu of further
// actions: pause, open the archive, the environment check, the updater's item.
class MoreActionsMenu : public ThemeButton {
    Q_OBJECT
public:
    MoreActionsMenu(AppModel& model, WindowHost& host, QWidget* parent = nullptr);

    // The updater's "look for updates" item, last in the menu.
    void setUpdateAction(QAction* action);
    // Fills the menu from the model as it is now (done before every opening).
    QMenu* rebuild();
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    WindowHost& host_;
    QMenu* menu_;
    QPointer<QAction> update_;
};

class FooterSection : public QWidget {
    Q_OBJECT
public:
    FooterSection(AppModel& model, WindowHost& host, QWidget* parent = nullptr);
    MoreActionsMenu* moreActions() const { return more_; }

private:
    MoreActionsMenu* more_;
};

// A neutral tile: the symbol, the text, a gap and a small primary button.
class PauseTile : public QWidget {
    Q_OBJECT
public:
    explicit PauseTile(QWidget* parent = nullptr);
    void apply(const PauseTilePlan& plan);
    ThemeButton* button() const { return button_; }
    InlineMarkdownText* text() const { return text_; }

signals:
    void triggered();

private:
    SymbolImage* icon_;
    InlineMarkdownText* text_;
    ThemeButton* button_;
};

// "Pauza" and the tile: starts a stopped bot, or resumes a paused one.
class PauseSection : public QWidget {
    Q_OBJECT
public:
    explicit PauseSection(AppModel& model, QWidget* parent = nullptr);
    // What the tile is about, by the wall clock; none: no section.
    static std::optional<PauseHold> hold(const AppModel& model);
    void apply(const PauseTilePlan& plan);
    PauseTile* tile() const { return tile_; }

private:
    AppModel& model_;
    PauseTile* tile_;
    std::optional<PauseHold> hold_;
};

} // namespace tessaline
