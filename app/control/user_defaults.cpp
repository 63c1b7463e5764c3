/*
 * Works out where the settings file lies from a home folder and an environment, opens it as an INI
 * store for this process, and reads single texts out of such a store.
 */
#include "control/user_defaults.h"

#include "control/process_context.h"
#include "core/bot_paths.h"
#include "core/text.h"

#include <QString>
#include <QVariant>

namespace tessaline::UserDefaults {

std::string filePath(const std::string& home, const std::map<std::string, std::string>& environment) {
    auto found = environment.find("XDG_CONFIG_HOME");
    const std::string base =
        found != environment.end() && !found->second.empty() ? found->second : joinedPath(home, ".config");
    return joinedPath(joinedPath(base, "tessaline-app"), "settings.ini");
}

std::unique_ptr<QSettings> open() {
    const auto path = filePath(ProcessContext::home(), ProcessContext::environment());
    return std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
}

std::optional<std::string> text(const QSettings& defaults, std::string_view key) {
    // The key goes in with its length because a string_view need not end in a null character.
    const QVariant value = defaults.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (!value.isValid()) return std::nullopt;
    return nonBlank(value.toString().toStdString());
}

} // namespace tessaline::UserDefaults
