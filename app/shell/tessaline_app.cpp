#include "shell/tessaline_app.h"

#include "control/notifications.h"
#include "control/update_engine.h"
#include "model/login_item.h"
#include "model/popover/stored_run_filter.h"
#include "model/updater.h"
#include "shell/auxiliary_window.h"
#include "shell/popover_window.h"
#include "shell/signal_pipe.h"
#include "shell/stop_dialog_window.h"
#include "shell/window_contents.h"
#include "views/kit/appearance.h"
#include "views/kit/outside_text.h"
#include "views/kit/status_label.h"
#include "views/kit/window_placement.h"
#include "views/updater/update_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// The ordinary window that holds the popover's content where the desktop has
// no tray; closing it is a request to quit.
class StandInWindow : public QWidget {
public:
    explicit StandInWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (onClose_) onClose_();
    }

private:
    std::function<void()> onClose_;
};

// The desktop asks no permission for notifications: asking for the state is
// the whole request, and its answer is not used.
QCoro::Task<> askNotificationPermission() { co_await Notifications::authorizationStatus(); }

bool storedTrue(const QSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QString::fromUtf8(key));
    return value.isValid() && value.toBool();
}

} // namespace

void ShellWindowHost::showSettings() { app_.showSettings(); }
void ShellWindowHost::showOnboarding() { AuxiliaryWindow::showOnboarding(app_.model()); }
bool ShellWindowHost::requestQuit() {
    app_.requestQuit();
    return true;
}

void TessalineApp::completeServices(ModelServices& services, std::function<TessalineApp*()> app) {
    services.askStop = [app](const StopDialog::Content& content) {
        if (TessalineApp* shell = app(); shell && shell->launching_.askStop) return shell->launching_.askStop(content);
        return StopDialogWindow::ask(content);
    };
    services.proceedWithQuit = [app] {
        if (TessalineApp* shell = app()) shell->quit_.proceed();
    };
    services.refuseQuit = [app] {
        if (TessalineApp* shell = app()) shell->quit_.refuse();
    };
    services.quit = [app] {
        // Asked from inside the model's own tasks: answered from the event loop.
        QTimer::singleShot(0, qApp, [app] {
            if (TessalineApp* shell = app()) shell->requestQuit();
        });
    };
    services.showDetailWindow = [app](const std::string& title, ModelServices::WindowResizing resizing,
                                      bool activate) {
        TessalineApp* shell = app();
        if (!shell) return;
        AuxiliaryWindow::show(AuxiliaryWindow::Identifier::mrDetail, title,
                              AuxiliaryWindow::Resizing{resizing.width, resizing.height, resizing.minWidth,
                                                        resizing.minHeight},
                              activate, [shell] { return WindowContents::installed().detail(shell->model()); });
    };
    services.retitleDetailWindow = [](const std::string& title) {
        AuxiliaryWindow::retitle(AuxiliaryWindow::Identifier::mrDetail, title);
    };
    services.detailWindowIsOpen = [] { return AuxiliaryWindow::isOpen(AuxiliaryWindow::Identifier::mrDetail); };
}

TessalineApp::TessalineApp(AppModel& model, Launching launching, QObject* parent)
    : QObject(parent),
      model_(model),
      launching_(std::move(launching)),
      quit_([this] { return model_.terminateReply(); },
            [this] {
                exiting_ = true;
                // What the popover keeps until it closes is written before the end.
                StoredRunFilter::of(model_).saveSeenAt();
                if (launching_.exit) launching_.exit();
                else QCoreApplication::exit(0);
            }) {
    AuxiliaryWindow::setHost(host_);
    connect(&tray_, &TrayPresenter::popoverToggleRequested, this, [this](QRect anchor) {
        if (presentation_ == Presentation::tray && popover_) popover_->toggleAt(anchor);
        else showYourself();
    });
    connect(&tray_, &TrayPresenter::popoverRequested, this, [this](QRect anchor) {
        if (presentation_ == Presentation::tray && popover_) popover_->openAt(anchor);
        else showYourself();
    });
    connect(&tray_, &TrayPresenter::settingsRequested, this, &TessalineApp::showSettings);
    connect(&tray_, &TrayPresenter::quitRequested, this, &TessalineApp::requestQuit);
    connect(&model_, &AppModel::changed, this, [this] {
        if (labelQueued_) return;
        labelQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            labelQueued_ = false;
            refreshLabel();
        });
    });
    // The updater opens and closes the update-pending window through the shell.
    AppModel* shown = &model_;
    Updater::forModel(model_).setWindows(
        {[shown](bool activate) { AuxiliaryWindow::showUpdatePending(*shown, activate); },
         [] { AuxiliaryWindow::close(AuxiliaryWindow::Identifier::updatePending); }});
    // Anything that asks the application to quit (QCoreApplication::quit())
    // goes through the handshake too.
    qApp->installEventFilter(this);
    refreshLabel();
}

TessalineApp::~TessalineApp() {
    qApp->removeEventFilter(this);
    Updater& updater = Updater::forModel(model_);
    updater.setWindows({});
    updater.setController(nullptr);
    updateEngine_.reset();
    updateDialogs_.reset();
    AuxiliaryWindow::setHost(WindowHost::none());
    delete popover_;
    delete standIn_.data();
    delete settingsWindow_.data();
}

void TessalineApp::endSession() {
    model_.setSessionEnding();
    StopDialogWindow::dismissOpen();
    quit_.requestAtOnce();
}

void TessalineApp::followSignals(SignalPipe& pipe) {
    connect(&pipe, &SignalPipe::received, this, [this](int signalNumber) {
        if (SignalPipe::endsSession(signalNumber)) endSession();
        else requestQuit();
    });
}

bool TessalineApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit && !exiting_) {
        event->ignore();
        QTimer::singleShot(0, this, &TessalineApp::requestQuit);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TessalineApp::finishLaunching() {
    // 1. A copy on a mounted disk image runs nothing.
    if (runsFromDiskImage(launching_.programPath)) {
        refuseDiskImage();
        return;
    }
    // The login entry starts the version `current` points to, also when an
    // earlier version wrote it with its own folder's path.
    try {
        LoginItem::keepStable(LoginItem::entryPath(), launching_.programPath);
    } catch (const std::exception& error) {
        qWarning("The login entry could not be rewritten: %s", error.what());
    }
    // 2. The updater's engine, where this build has a feed.
    if (!Updater::forModel(model_).controller() && Updater::isAvailable()) startUpdater(updateSettings());
    // 3. The session's end (logind) is watched by the entry, which tells the
    //    model. 4. Notifications are posted by the bot through --notify;
    //    nothing answers them here. 5. Permission to notify, once launching
    //    has returned.
    QTimer::singleShot(0, this, [] { askNotificationPermission(); });
    // 6. The first set-up.
    if (!launching_.defaults || !storedTrue(*launching_.defaults, "onboardingDone"))
        AuxiliaryWindow::showOnboarding(model_);
    // 7. The bot follows the application, once launching has returned.
    QTimer::singleShot(0, this, [this] { model_.startBotWithApp(); });
    // 8. The debug variables, in order.
    applyDebugOptions(DebugOptions::from(launching_.environment));
    // The status item: a tray where the desktop has one, else a window.
    tray_.trayIcon().show(); // shown anyway, so a tray host that comes later adds it
    waitForTray();
}

void TessalineApp::applyDebugOptions(const DebugOptions& options) {
    if (options.menuWindow) AuxiliaryWindow::showMenuDebug(model_);
    if (options.settingsTab) AuxiliaryWindow::showSettingsDebug(model_, *options.settingsTab);
    if (options.postponedUpdate) {
        Updater::forModel(model_).setPostponedVersion(options.postponedUpdate);
        AuxiliaryWindow::showUpdatePending(model_, false);
    }
    // Two independent tasks, each waiting for the first status report.
    debugTasksLeft_ = (options.detail ? 1 : 0) + (options.reviewIids.empty() ? 0 : 1);
    if (options.detail) openDebugDetail(*options.detail);
    if (!options.reviewIids.empty()) startDebugReviews(options.reviewIids, options.reviewProject);
    if (debugTasksLeft_ == 0) debugTasksDone_ = true;
}

QCoro::Task<> TessalineApp::openDebugDetail(MergeRequestRef detail) {
    QPointer<TessalineApp> self(this);
    co_await model_.loadReport();
    if (!self) co_return;
    model_.openDetail(detail.iid, detail.project, false);
    debugTaskDone();
}

QCoro::Task<> TessalineApp::startDebugReviews(std::vector<std::int64_t> iids, std::optional<std::string> project) {
    QPointer<TessalineApp> self(this);
    co_await model_.loadReport();
    if (!self) co_return;
    for (const auto iid : iids) model_.startReview(iid, project, false);
    debugTaskDone();
}

void TessalineApp::debugTaskDone() {
    if (--debugTasksLeft_ > 0) return;
    debugTasksDone_ = true;
    emit debugTasksFinished();
}

UpdateEngineSettings TessalineApp::updateSettings() const {
    UpdateEngineSettings settings = UpdateEngineSettings::forThisBuild(QString::fromStdString(launching_.programPath));
    settings.defaults = launching_.defaults;
    // As the Aplikace tab tells the user: every hour.
    settings.checkInterval = std::chrono::hours(1);
    return settings;
}

void TessalineApp::startUpdater(UpdateEngineSettings settings) {
    Updater& updater = Updater::forModel(model_);
    updater.setController(nullptr);
    updateEngine_.reset();
    updateDialogs_ = std::make_unique<UpdateDialogs>(model_.version());
    updateEngine_ = std::make_unique<UpdateEngine>(std::move(settings), &updater, updateDialogs_.get());
    updater.setController(updateEngine_.get());
    // Whether a check can start: now and at every change.
    updater.setCanCheck(updateEngine_->canCheckForUpdates());
    connect(updateEngine_.get(), &UpdateEngine::canCheckForUpdatesChanged, &updater, &Updater::setCanCheck);
    connect(updateEngine_.get(), &UpdateEngine::relaunchRequested, this, &TessalineApp::relaunchAfterUpdate);
    updateEngine_->start();
}

void TessalineApp::relaunchAfterUpdate(const QString& executable) {
    // Started by the entry once this process has quit through the one handshake.
    relaunchExecutable_ = executable;
    requestQuit();
}

void TessalineApp::waitForTray() {
    if (TrayPresenter::trayAvailable()) {
        useTray();
        return;
    }
    // A tray host that is still starting with the session gets a moment.
    trayWait_.setInterval(250);
    connect(&trayWait_, &QTimer::timeout, this, [this] {
        trayWaited_ += trayWait_.interval();
        if (TrayPresenter::trayAvailable()) {
            trayWait_.stop();
            useTray();
        } else if (trayWaited_ >= trayWaitMs) {
            trayWait_.stop();
            useWindow();
        }
    });
    trayWait_.start();
}

void TessalineApp::useTray() {
    presentation_ = Presentation::tray;
    if (!popover_) {
        popover_ = new PopoverWindow(WindowContents::installed().menu(model_, host_));
    }
}

void TessalineApp::useWindow() {
    presentation_ = Presentation::window;
    if (standIn_) return;
    auto* window = new StandInWindow([this] { requestQuit(); });
    window->setObjectName(QStringLiteral("standInWindow"));
    setWindowTitleOf(window, QString::fromUtf8(windowTitle));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // As tall as the content, which keeps itself within the screen's room
    // and scrolls beyond it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(WindowContents::installed().menu(model_, host_));
    // Ctrl+Q belongs to the content's quit button.
    standIn_ = window;
    new WindowPlacer(window, WindowPlacer::Sizing::content);
    // The first set-up opened at launch keeps the keyboard and stays in
    // front: the window comes up behind it.
    QWidget* onboarding = AuxiliaryWindow::isOpen(AuxiliaryWindow::Identifier::onboarding)
                              ? AuxiliaryWindow::window(AuxiliaryWindow::Identifier::onboarding)
                              : nullptr;
    if (onboarding) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        onboarding->raise();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* TessalineApp::standInWindow() const { return standIn_; }

void TessalineApp::showYourself() {
    switch (presentation_) {
    case Presentation::tray:
        if (popover_) popover_->openAt(tray_.anchor());
        break;
    case Presentation::window:
        if (standIn_) {
            standIn_->setWindowState(standIn_->windowState() & ~Qt::WindowMinimized);
            standIn_->show();
            standIn_->raise();
            standIn_->activateWindow();
        }
        break;
    case Presentation::waiting:
        trayWait_.stop();
        useWindow();
        break;
    }
}

void TessalineApp::showSettings() {
    if (!settingsWindow_) {
        // The settings view is a window of its own; it lives for the whole process.
        QWidget* window = WindowContents::installed().settings(model_, host_, std::string());
        window->setParent(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("settingsWindow"));
        if (window->windowTitle().isEmpty()) window->setWindowTitle(QString::fromUtf8(settingsTitle));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Resizable down to what the content needs.
        if (window->minimumSize().isEmpty()) {
            window->setMinimumSize(window->minimumSizeHint());
            window->resize(window->sizeHint());
        }
        new WindowPlacer(window, WindowPlacer::Sizing::user);
        settingsWindow_ = window;
    }
    if (popover_) popover_->dismiss();
    settingsWindow_->setWindowState(settingsWindow_->windowState() & ~Qt::WindowMinimized);
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void TessalineApp::refreshLabel() {
    StatusLabel label{model_.status(), std::int64_t(model_.humanReviewItems().size()),
                      std::int64_t(model_.reviewProblems().size()), currentAppearance() == Appearance::dark};
    tray_.show(label, label.accessibilityLabel());
}

void TessalineApp::refuseDiskImage() {
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setText(QStringLiteral("Nejdřív přetáhněte Tessaline do složky Aplikace"));
    alert.setInformativeText(QStringLiteral(
        "Aplikace běží z obrazu disku. Přetáhněte ji na ikonu Aplikace vedle ní a spusťte ji odtud; bot i jeho "
        "launchd agent pak mají stálou cestu."));
    alert.setTextFormat(Qt::PlainText);
    alert.addButton(QStringLiteral("Ukončit"), QMessageBox::AcceptRole);
    // A quit that comes meanwhile (the session ends) takes the alert with it.
    connect(&quit_, &QuitHandshake::quitting, &alert, [&alert] { alert.done(0); });
    alert.activateWindow();
    alert.exec();
    QTimer::singleShot(0, this, &TessalineApp::requestQuit);
}

} // namespace tessaline
