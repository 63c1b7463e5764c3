/*
 * Keeps the popover's choices in the model's QSettings and gives a default where the stored text
 * is unknown. The setters for the filter and the tab go through write, which emits changed only
 * when the value differs. The time of the last visit takes its own path: setSeenAt holds it in
 * memory, seenAt prefers that value, and saveSeenAt moves it to the settings.
 */
#include "model/popover/stored_run_filter.h"

#include "model/app_model.h"

#include <QSettings>

#include <cmath>
#include <utility>

namespace tessaline {

namespace {
constexpr const char* storeName = "tessaline-stored-run-filter";
}

StoredRunFilter& StoredRunFilter::of(AppModel& model) {
    if (auto* found = model.findChild<StoredRunFilter*>(QLatin1String(storeName), Qt::FindDirectChildrenOnly))
        return *found;
    auto* store = new StoredRunFilter(model.defaults(), &model);
    // The lookup above goes by this name; without it each call would add another store to the
    // model.
    store->setObjectName(QLatin1String(storeName));
    return *store;
}

StoredRunFilter::StoredRunFilter(QSettings& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

void StoredRunFilter::write(const char* key, const QVariant& value) {
    if (defaults_.value(QLatin1String(key)) == value) return;
    defaults_.setValue(QLatin1String(key), value);
    emit changed();
}

RunFilter::Period StoredRunFilter::period() const {
    const std::string raw = defaults_.value(QLatin1String(periodKey)).toString().toStdString();
    return fromRaw<RunFilter::Period>(raw).value_or(RunFilter::Period::twoDays);
}

void StoredRunFilter::setPeriod(RunFilter::Period period) {
    write(periodKey, QString::fromUtf8(rawValue(period).data(), qsizetype(rawValue(period).size())));
}

std::string StoredRunFilter::project() const {
    return defaults_.value(QLatin1String(projectKey)).toString().toStdString();
}

void StoredRunFilter::setProject(const std::string& project) { write(projectKey, QString::fromStdString(project)); }

std::string StoredRunFilter::kinds() const { return defaults_.value(QLatin1String(kindsKey)).toString().toStdString(); }

void StoredRunFilter::setKinds(const std::string& kinds) { write(kindsKey, QString::fromStdString(kinds)); }

double StoredRunFilter::seenAt() const {
    if (unsavedSeenAt_) return *unsavedSeenAt_;
    bool ok = false;
    const double value = defaults_.value(QLatin1String(seenAtKey)).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

void StoredRunFilter::setSeenAt(double seconds) {
    if (seconds == seenAt()) return;
    unsavedSeenAt_ = seconds;
    emit changed();
}

void StoredRunFilter::saveSeenAt() {
    if (!unsavedSeenAt_) return;
    // Taking the value out first makes a repeated call do nothing. No changed is emitted, since
    // readers have had this time since setSeenAt.
    const double seconds = *std::exchange(unsavedSeenAt_, std::nullopt);
    if (defaults_.value(QLatin1String(seenAtKey)) != QVariant(seconds)) defaults_.setValue(QLatin1String(seenAtKey), seconds);
    // Now, not on a later turn of the event loop: at quit there is none.
    defaults_.sync();
}

std::optional<Date> StoredRunFilter::seenAtDate() const {
    const double seconds = seenAt();
    // Written as a negation so that NaN gives no date either.
    if (!(seconds > 0)) return std::nullopt;
    return Date(std::chrono::microseconds(std::llround(seconds * 1e6)));
}

RunFilter StoredRunFilter::filter(const ProjectScope& scope) const {
    return RunFilter::fromStored(period(), project(), kinds(), scope.reviewed);
}

PopoverTab StoredRunFilter::tab() const {
    // The key is passed without its length, so popoverTabDefaultsKey must view null-terminated
    // text.
    const std::string raw = defaults_.value(QLatin1String(popoverTabDefaultsKey.data())).toString().toStdString();
    return fromRaw<PopoverTab>(raw).value_or(PopoverTab::overview);
}

void StoredRunFilter::setTab(PopoverTab tab) {
    write(popoverTabDefaultsKey.data(), QString::fromUtf8(rawValue(tab).data(), qsizetype(rawValue(tab).size())));
}

} // namespace tessaline
