// The application's side of updating itself: whether this build has a feed,
// whether a check can start now, and the one decision of its own: the relaunch
// that finishes an update waits while the bot is busy, so that an update never
// kills a running review or tick. The installation then waits, the user sees
// the update-pending window and a note in the popover, and the relaunch
// happens by itself as soon as the bot is idle.
//
// One updater exists per model (the application has one model): forModel()
// makes it on first use, as a child of the model. Main thread only.
//
// The engine's own types that the windows meet (UpdateItem, UpdateChoice and
// the dialogs' UpdateUserDriver) come with this header: the windows reach the
// engine through the model's updater, never directly.
#pragma once

#include "control/update_engine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaline {

class AppModel;

class Updater : public QObject, public UpdateEngineDelegate {
    Q_OBJECT
public:
    // The help text of the update controls in a build without a feed.
    static constexpr const char* unavailableHelp = "Jen ve vydané verzi";

    // ---- This build (the feed of the build settings) ----
    static const std::optional<std::string>& feed();
    // A feed exists; builds without one show the update controls disabled.
    static bool isAvailable();
    // The feed address with its last path component replaced by the download's
    // name, tessaline-linux-x86_64.tar.gz (query and fragment dropped);
    // absent without a feed.
    static const std::optional<std::string>& downloadLink();
    // Empty when isAvailable, else unavailableHelp.
    static const std::string& controlHelp();

    // The same, for any feed.
    static std::optional<std::string> downloadLinkFor(const std::optional<std::string>& feed);
    static std::string controlHelpFor(bool available);

    // The updater of `model`, made on first use; it lives as long as the model.
    static Updater& forModel(AppModel& model);
    // The updater of the application's shared model.
    static Updater& shared();

    AppModel& model() const { return model_; }

    // Whether the engine can check for updates now; follows the engine's
    // canCheckForUpdates (the application binds it at launch).
    bool canCheck() const { return canCheck_; }
    void setCanCheck(bool canCheck);

    // The version whose installation waits for the bot.
    const std::optional<std::string>& postponedVersion() const { return postponedVersion_; }
    // Sets the note directly (the debug variable that shows the window).
    void setPostponedVersion(std::optional<std::string> version);

    // The engine, once the application has made it (only when isAvailable).
    UpdateEngine* controller() const { return controller_; }
    void setController(UpdateEngine* engine);

    // Asks the engine for a check, which shows its dialogs; nothing without one.
    void checkForUpdates();

    // The update-pending window, opened and closed by the application.
    struct Windows {
        std::function<void(bool activate)> showPending;
        std::function<void()> closePending;
    };
    void setWindows(Windows windows) { windows_ = std::move(windows); }

    // A relaunch is waiting for the bot.
    bool waitingForBot() const { return waiting_; }

    // ---- UpdateEngineDelegate ----
    // The bot idle: false, the engine relaunches at once. Otherwise the
    // relaunch waits: true, and `proceed` is called once, by itself, at the
    // first moment the bot is idle.
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> proceed) override;
    // The waiting update is dropped: no relaunch, no note, no window.
    void didAbort(const QString& error) override;

signals:
    void canCheckChanged(bool canCheck);
    void postponedVersionChanged();
    // Any of the above.
    void changed();

private:
    explicit Updater(AppModel& model);
    void closePendingWindow();
    void botMayBeIdle();

    AppModel& model_;
    bool canCheck_ = false;
    std::optional<std::string> postponedVersion_;
    QPointer<UpdateEngine> controller_;
    Windows windows_;
    // The relaunch waits in the model's plan for the bot to be idle.
    bool waiting_ = false;
    std::function<void()> proceed_;
    // Counts postponements, so that a late step of an old one does nothing.
    std::uint64_t postponement_ = 0;
};

} // namespace tessaline
