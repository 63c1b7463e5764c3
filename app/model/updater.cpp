#include "model/updater.h"

#include "core/update_feed.h"
#include "model/app_model.h"

#include <QTimer>
#include <QUrl>

namespace tessaline {

namespace {

constexpr const char* updaterName = "tessalineUpdater";

} // namespace

const std::optional<std::string>& Updater::feed() {
    static const std::optional<std::string> address = UpdateFeed::url();
    return address;
}

bool Updater::isAvailable() { return feed().has_value(); }

const std::optional<std::string>& Updater::downloadLink() {
    static const std::optional<std::string> link = downloadLinkFor(feed());
    return link;
}

const std::string& Updater::controlHelp() {
    static const std::string help = controlHelpFor(isAvailable());
    return help;
}

std::optional<std::string> Updater::downloadLinkFor(const std::optional<std::string>& feed) {
    if (!feed) return std::nullopt;
    // The engine offers the same link where it may not install.
    const QUrl link = UpdateEngine::downloadLinkFor(QUrl(QString::fromStdString(*feed), QUrl::StrictMode));
    if (!link.isValid() || link.isEmpty()) return std::nullopt;
    return link.toString(QUrl::FullyEncoded).toStdString();
}

std::string Updater::controlHelpFor(bool available) { return available ? std::string() : unavailableHelp; }

Updater& Updater::forModel(AppModel& model) {
    if (auto* found = model.findChild<Updater*>(QString::fromUtf8(updaterName), Qt::FindDirectChildrenOnly))
        return *found;
    auto* made = new Updater(model);
    made->setParent(&model);
    return *made;
}

Updater& Updater::shared() { return forModel(AppModel::shared()); }

Updater::Updater(AppModel& model) : model_(model) { setObjectName(QString::fromUtf8(updaterName)); }

void Updater::setCanCheck(bool canCheck) {
    if (canCheck_ == canCheck) return;
    canCheck_ = canCheck;
    emit canCheckChanged(canCheck_);
    emit changed();
}

void Updater::setPostponedVersion(std::optional<std::string> version) {
    if (postponedVersion_ == version) return;
    postponedVersion_ = std::move(version);
    emit postponedVersionChanged();
    emit changed();
}

void Updater::setController(UpdateEngine* engine) { controller_ = engine; }

void Updater::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

void Updater::closePendingWindow() {
    if (windows_.closePending) windows_.closePending();
}

bool Updater::shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> proceed) {
    if (!model_.botBusy()) return false;

    // A new postponement replaces any earlier one.
    const std::uint64_t postponement = ++postponement_;
    proceed_ = std::move(proceed);
    waiting_ = true;
    model_.relaunchWhenIdle([this, postponement] {
        if (postponement == postponement_) botMayBeIdle();
    });

    // Once this call has returned: the engine's dialogs go, the note and the
    // window come. The bot may have become idle, or the update been dropped,
    // in between; then the note would stay for nothing, so it is not shown.
    const std::string version = item.displayVersion.toStdString();
    QTimer::singleShot(0, this, [this, postponement, version] {
        if (postponement != postponement_ || !waiting_) return;
        if (controller_) controller_->dismissUpdateInstallation();
        setPostponedVersion(version);
        if (windows_.showPending) windows_.showPending(true);
    });
    return true;
}

void Updater::botMayBeIdle() {
    if (!waiting_) return;
    // Only once: the wait ends before anything else happens.
    waiting_ = false;
    auto proceed = std::move(proceed_);
    proceed_ = nullptr;
    setPostponedVersion(std::nullopt);
    closePendingWindow();
    if (proceed) proceed();
}

void Updater::didAbort(const QString&) {
    waiting_ = false;
    model_.dropRelaunch();
    proceed_ = nullptr;
    ++postponement_;
    setPostponedVersion(std::nullopt);
    closePendingWindow();
}

} // namespace tessaline
