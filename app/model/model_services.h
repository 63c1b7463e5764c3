// What the application model needs of the world beyond the bot's files and
// CLI, each behind a small seam given at construction: the shell passes the
// system's own, tests pass theirs.
#pragma once

#include "control/bot_environment.h"
#include "control/stop_dialog.h"
#include "control/workspace.h"
#include "core/date.h"
#include "model/bot_file.h"
#include "model/tick_lock.h"

#include <QCoroTask>
#include <QSettings>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// A running watch of folders; destroying it stops the watch, and no change
// is reported once the destructor has returned.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
};

// Called on the watcher's own thread with the changed paths of one batch.
using FolderChangeHandler = std::function<void(const std::vector<std::string>& paths)>;

struct ModelServices {
    // The wall clock.
    std::function<Date()> now;
    // The user's calendar, for day boundaries: asked at each use, so that a
    // change of the system's time zone while the application runs is followed.
    std::function<Calendar()> calendar = [] { return Calendar("UTC"); };
    // The application's own preferences.
    std::shared_ptr<QSettings> defaults;
    // Where the installed application keeps its bot and Node.
    AppBundle bundle;
    // The application's own version ("?" when unknown).
    std::string appVersion = "?";
    // Signal 0 to a process.
    ProcessProbe probeProcess;
    // `launchctl list <label>`: loaded or not loaded as the tool tells, none
    // when nothing is known; throws with the failure text when the tool
    // cannot tell or cannot run.
    std::function<QCoro::Task<std::optional<bool>>(std::string label)> agentLoaded;
    // launchctl with arguments; throws with the failure text.
    std::function<QCoro::Task<void>(std::vector<std::string> arguments)> launchctl;
    // Starts watching existing folders; none when nothing can be watched.
    std::function<std::unique_ptr<FolderWatch>(const std::vector<std::string>& folders, FolderChangeHandler)>
        watchFolders;
    // Asks the application to quit.
    std::function<void()> quit;
    // Fails chosen reads of the bot's files; none in the system's services.
    BotFile::Fault readFault;
    // Takes the bytes of the bot's files once opened; none (the system's
    // read) in the system's services.
    FileRead fileRead;

    // ---- Switching, quitting, reviews and opening: the desktop, the stop
    // dialog, the login item ----
    // `launchctl list <label>` shows a running job: yes, no, or none when it
    // cannot tell.
    std::function<QCoro::Task<std::optional<bool>>(std::string label)> agentRunning;
    // `launchctl kickstart gui/<uid>/<label>`; throws with the failure text.
    std::function<QCoro::Task<void>(std::string label)> kickstartAgent;
    // Installs, loads or reloads the agent so that it runs the environment's
    // bot; throws with the failure text.
    std::function<QCoro::Task<void>(BotEnvironment environment)> ensureAgent;
    // Asks the stop question and waits for the answer (a modal dialog). The
    // shell provides it; without it the answer is cancel.
    std::function<StopDialog::Choice(const StopDialog::Content& content)> askStop;
    // Lets a quit go ahead that the application was told to wait for.
    std::function<void()> proceedWithQuit;
    // Tells the application that a quit it was told to wait for does not go
    // ahead after all.
    std::function<void()> refuseQuit;
    // Posts a desktop notification and returns once it has been handed over
    // (or could not be); used where the application is about to end.
    std::function<void(const std::string& title, const std::string& body)> notify;
    // Whether the application is started at login.
    std::function<bool()> loginItemEnabled;
    // Adds the application to the programs started at login (true) or removes
    // it; throws with the reason.
    std::function<void(bool on)> setLoginItem;
    // Opens pages, folders and files in other programs.
    std::shared_ptr<Workspace> workspace;
    // Asks for permission to show notifications; the answer is not used.
    std::function<QCoro::Task<void>()> requestNotificationPermission;
    // ---- end of switching

    // ---- The detail window ----
    // A window's content size when it opens and the smallest the user can
    // resize it to.
    struct WindowResizing {
        double width = 0;
        double height = 0;
        double minWidth = 0;
        double minHeight = 0;
        bool operator==(const WindowResizing&) const = default;
    };
    // The merge-request detail window, one window reused for every merge
    // request: shows it (an open one is brought forward unchanged), retitles
    // it, and tells whether it is open (shown or minimised). The shell wires
    // its window registry here.
    std::function<void(const std::string& title, WindowResizing resizing, bool activate)> showDetailWindow;
    std::function<void(const std::string& title)> retitleDetailWindow;
    std::function<bool()> detailWindowIsOpen;
    // ---- end of detail

    // ---- Configuration, projects and accounts ----
    // ---- end of configuration

    // ---- Catalogs, provider status, set-up and checks ----
    // (token pages and terminal scripts go through `workspace` above)
    // ---- end of set-up

    // The system's own: the wall clock, the user's calendar, the settings
    // file, the installed bundle and the build's version, kill(2), the
    // launchctl tool, no quit.
    static ModelServices desktop();
};

} // namespace tessaline
