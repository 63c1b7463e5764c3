// The running application: the status item in the tray with its popover (or,
// on a desktop without a tray, the popover's content in an ordinary window),
// the settings window, the launch steps and every way of quitting.
#pragma once

#include "control/update_engine.h"
#include "model/app_model.h"
#include "shell/launch_options.h"
#include "shell/quit_handshake.h"
#include "views/kit/tray_presenter.h"
#include "views/window_host.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QSettings;
class QWidget;

namespace tessaline {

class PopoverWindow;
class SignalPipe;
class TessalineApp;
class UpdateDialogs;

// The windows the views open through the shell.
class ShellWindowHost : public WindowHost {
public:
    explicit ShellWindowHost(TessalineApp& app) : app_(app) {}
    void showSettings() override;
    void showOnboarding() override;
    bool requestQuit() override;

private:
    TessalineApp& app_;
};

class TessalineApp : public QObject {
    Q_OBJECT
public:
    // How long a tray host may take to appear at start before the popover's
    // content goes into an ordinary window (milliseconds).
    static constexpr int trayWaitMs = 3000;
    static constexpr const char* windowTitle = "Tessaline";
    static constexpr const char* settingsTitle = "Tessaline: nastavení";

    // What the launch steps read; the real process passes its own.
    struct Launching {
        std::string programPath;
        std::map<std::string, std::string> environment;
        std::shared_ptr<QSettings> defaults;
        // Where the finished quit goes (the event loop's exit by default).
        std::function<void()> exit;
        // The stop question (a modal window by default).
        std::function<StopDialog::Choice(const StopDialog::Content&)> askStop;
    };

    TessalineApp(AppModel& model, Launching launching, QObject* parent = nullptr);
    ~TessalineApp() override;

    // The seams of the model that only the shell fills; `app` is resolved
    // when a seam is used.
    static void completeServices(ModelServices& services, std::function<TessalineApp*()> app);

    // The launch steps, in order.
    void finishLaunching();

    AppModel& model() { return model_; }

    // Every way of quitting comes here.
    void requestQuit() { quit_.request(); }
    QuitHandshake& quitHandshake() { return quit_; }
    // The session or a service manager ends the program: no question is
    // asked and nothing waits for the bot (an open stop dialog closes).
    void endSession();
    // The process's signals: SIGTERM and SIGHUP end the session, SIGINT asks
    // to quit as the quit button does.
    void followSignals(SignalPipe& pipe);

    // A later copy of the program asked this one to show itself.
    void showYourself();
    void showSettings();

    // Which window shows the popover's content: the tray's popover, the
    // ordinary window, or none yet (waiting for a tray host).
    enum class Presentation { waiting, tray, window };
    Presentation presentation() const { return presentation_; }
    QWidget* standInWindow() const;
    PopoverWindow* popover() const { return popover_; }
    QWidget* settingsWindow() const { return settingsWindow_; }
    TrayPresenter& tray() { return tray_; }

    // The updater's engine and dialogs (launch step 2); none without a feed.
    UpdateEngine* updateEngine() const { return updateEngine_.get(); }
    UpdateDialogs* updateDialogs() const { return updateDialogs_.get(); }
    // The new version the engine installed, to start once this process has
    // quit; none unless the engine asked for a relaunch.
    const std::optional<QString>& relaunchExecutable() const { return relaunchExecutable_; }
    // Launch step 2: the engine with this updater as its delegate and the
    // dialogs as its driver, its state of checking bound to the updater.
    void startUpdater(UpdateEngineSettings settings);
    // This build's feed, key and version, checked every hour.
    UpdateEngineSettings updateSettings() const;
    // The engine's relaunch: quit through the one handshake; the entry then
    // starts `executable`.
    void relaunchAfterUpdate(const QString& executable);

    // The debug tasks of the detail and review rows have run.
    bool debugTasksDone() const { return debugTasksDone_; }

signals:
    void debugTasksFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuseDiskImage();
    void applyDebugOptions(const DebugOptions& options);
    QCoro::Task<> openDebugDetail(MergeRequestRef detail);
    QCoro::Task<> startDebugReviews(std::vector<std::int64_t> iids, std::optional<std::string> project);
    void debugTaskDone();
    void waitForTray();
    void useTray();
    void useWindow();
    void refreshLabel();

    AppModel& model_;
    Launching launching_;
    ShellWindowHost host_{*this};
    TrayPresenter tray_;
    QuitHandshake quit_;
    Presentation presentation_ = Presentation::waiting;
    PopoverWindow* popover_ = nullptr;
    QPointer<QWidget> standIn_;
    QPointer<QWidget> settingsWindow_;
    QTimer trayWait_;
    int trayWaited_ = 0;
    bool labelQueued_ = false;
    std::unique_ptr<UpdateDialogs> updateDialogs_;
    std::unique_ptr<UpdateEngine> updateEngine_;
    std::optional<QString> relaunchExecutable_;
    bool debugTasksDone_ = false;
    int debugTasksLeft_ = 0;
    bool exiting_ = false;
};

} // namespace tessaline
