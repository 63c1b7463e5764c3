// The editable copy of the bot's settings behind the Bot and Models tabs: the
// settings as last loaded or saved beside the settings being edited. Loads
// them from the status report, fills them from a subscription profile and
// saves the edited fields through the model's validated configuration write.
#pragma once

#include "core/bot_settings.h"
#include "core/provider_usage.h"
#include "core/subscription_profile.h"
#include "model/settings/settings_hosts.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

class SettingsDraft : public QObject {
    Q_OBJECT

public:
    explicit SettingsDraft(SettingsHost& host, QObject* parent = nullptr);

    const BotSettings& settings() const { return settings_; }
    const BotSettings& original() const { return original_; }
    // The settings came from a status report; saving is allowed only then.
    bool loaded() const { return loaded_; }
    bool saving() const { return saving_; }
    // The last save succeeded and nothing was loaded or saved since.
    bool saved() const { return saved_; }
    // The bot's refusals, a load failure or a profile failure.
    const std::vector<std::string>& problems() const { return problems_; }
    // Loaded, not saving, and edited.
    bool canSave() const { return loaded_ && !saving_ && settings_ != original_; }

    // A loaded value as both the original and the edited copy.
    void adopt(const BotSettings& settings);
    // Reloads from the model's report (a new one when `fresh` or when the
    // model has none); the result arrives later. Of overlapping loads the one
    // started last decides.
    void load(bool fresh);
    // The edited settings with the profile applied; a profile that cannot be
    // read becomes the problem and leaves the settings alone.
    void fill(SubscriptionProfile profile);
    // Saves the edits (nothing unless canSave()); the result arrives later.
    void save();

    // The user's edit of the settings.
    void edit(const std::function<void(BotSettings&)>& change);

signals:
    void changed();

private:
    QCoro::Task<> runLoad(bool fresh, std::uint64_t generation);
    QCoro::Task<> runSave(BotSettings value, BotSettings base, std::uint64_t generation);
    void setProblems(std::vector<std::string> problems);

    SettingsHost& host_;
    BotSettings settings_ = BotSettings::defaults();
    BotSettings original_ = BotSettings::defaults();
    bool loaded_ = false;
    bool saving_ = false;
    bool saved_ = false;
    std::vector<std::string> problems_;
    std::uint64_t loads_ = 0; // the number of loads started
};

// The Codex window caps are offered when Codex is the provider or a project
// of the report uses it.
bool codexCapsShown(const BotSettings& settings, const std::set<Provider>& providersInUse);

// The launch-at-login switch of the Bot tab: it acts at once, and only when
// the system's state differs from the wanted one.
class LaunchAtLoginSwitch {
public:
    explicit LaunchAtLoginSwitch(LoginItemHost& host) : host_(host) {}
    bool isOn() const { return on_; }
    const std::optional<std::string>& error() const { return error_; }
    // Shows the system's state (when the page comes on screen).
    void refresh() { on_ = host_.launchAtLogin(); }
    // The user flipped the switch. The switch stays where the user put it
    // even when the change fails; the error shows until the next change.
    void toggle(bool on);

private:
    LoginItemHost& host_;
    bool on_ = false;
    std::optional<std::string> error_;
};

} // namespace tessaline
