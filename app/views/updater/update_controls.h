// The updater's controls: the check and update buttons, the menu item that
// checks, the note of an update that waits for the bot, the content of the
// update-pending window and the button that copies the download link. Each
// shows the plan of app/model/updater/ and follows the updater in place.
#pragma once

#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"

#include <QAction>
#include <QWidget>

#include <optional>
#include <string>

namespace tessaline {

class AppModel;
class Updater;

// "Zkontrolovat aktualizace…": asks the engine for a check, which shows its
// dialogs; usable while a check can start.
class CheckForUpdatesButton : public ThemeButton {
    Q_OBJECT
public:
    CheckForUpdatesButton(Updater& updater, Kind kind = Kind::secondary, bool small = true, QWidget* parent = nullptr);
    void sync();

private:
    Updater& updater_;
};

// The same as an item of the popover's menu of further actions.
class CheckForUpdatesAction : public QAction {
    Q_OBJECT
public:
    CheckForUpdatesAction(Updater& updater, QObject* parent = nullptr);
    void sync();

private:
    Updater& updater_;
};

// "Aktualizovat", the default button of the update screen (Return).
class UpdateNowButton : public ThemeButton {
    Q_OBJECT
public:
    explicit UpdateNowButton(Updater& updater, QWidget* parent = nullptr);
    void sync();

private:
    Updater& updater_;
};

// The note of an update waiting for the bot, in brand ink, wrapped to as
// many lines as it needs; hidden while nothing waits. It takes the size of
// the font it is given.
class PostponedUpdateNote : public QWidget {
    Q_OBJECT
public:
    PostponedUpdateNote(AppModel& model, Updater& updater, QWidget* parent = nullptr);
    void sync();
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followFont();

    AppModel& model_;
    Updater& updater_;
    QWidget* symbol_;
    TextBlock* text_;
};

// The update-pending window's content: the note as a headline, what happens
// next, and "OK", which only closes the window (the installation keeps
// waiting). 380 wide.
class UpdatePendingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 380;
    UpdatePendingView(AppModel& model, Updater& updater, QWidget* parent = nullptr);
    PostponedUpdateNote* note() const { return note_; }
    ThemeButton* okButton() const { return ok_; }
    // As tall as its wrapped texts at its fixed width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    PostponedUpdateNote* note_;
    ThemeButton* ok_;
};

// "Zkopírovat odkaz ke stažení", "Odkaz zkopírován" once pressed: puts the
// download link on the clipboard; usable only where there is a link.
class CopyDownloadLinkButton : public ThemeButton {
    Q_OBJECT
public:
    CopyDownloadLinkButton(const std::optional<std::string>& downloadLink, const std::string& controlHelp,
                           QWidget* parent = nullptr);
    bool copied() const { return copied_; }

private:
    void sync();

    std::optional<std::string> link_;
    std::string help_;
    bool copied_ = false;
};

} // namespace tessaline
