/*
 * Holds the bot settings being edited in settings_ beside original_, the state last loaded or
 * saved, and carries them to and from the host. load() and save() start coroutines that check
 * after waiting whether the draft still exists. loads_ numbers the loads, which lets a late answer
 * be dropped and lets a save notice that a reload began while it was writing. A small switch for
 * launching at login follows at the end.
 */
#include "model/settings/settings_draft.h"

#include <QPointer>

namespace tessaline {

SettingsDraft::SettingsDraft(SettingsHost& host, QObject* parent) : QObject(parent), host_(host) {}

void SettingsDraft::adopt(const BotSettings& settings) {
    original_ = settings;
    loaded_ = true;
    settings_ = settings;
    emit changed();
}

void SettingsDraft::load(bool fresh) {
    saved_ = false;
    problems_.clear();
    loaded_ = false;
    emit changed();
    runLoad(fresh, ++loads_);
}

QCoro::Task<> SettingsDraft::runLoad(bool fresh, std::uint64_t generation) {
    if (!fresh) {
        if (auto cached = host_.reportedSettings()) {
            adopt(*cached);
            co_return;
        }
    }
    QPointer<SettingsDraft> self(this);
    std::optional<BotSettings> loadedSettings;
    try {
        loadedSettings = co_await host_.loadSettings();
    } catch (const std::exception&) {
        loadedSettings.reset();
    }
    // self is tested first, since loads_ is a member of the draft. If load 4 starts while load 3
    // waits, 3 != 4 and the older answer is dropped.
    if (!self || generation != loads_) co_return; // a later load decides
    if (loadedSettings) {
        adopt(*loadedSettings);
        co_return;
    }
    // Both copies get the defaults, so they do not differ from each other, and loaded_ stays
    // false.
    original_ = BotSettings::defaults();
    settings_ = BotSettings::defaults();
    problems_ = {host_.reportError().value_or("CLI bota není dostupné.")};
    emit changed();
}

void SettingsDraft::fill(SubscriptionProfile profile) {
    try {
        BotSettings filled = host_.profiles().settings(profile, settings_);
        if (filled == settings_) return;
        settings_ = std::move(filled);
        emit changed();
    } catch (const std::exception& error) {
        setProblems({error.what()});
    }
}

void SettingsDraft::save() {
    // The comparison comes before the tidying of the budget map.
    if (!canSave()) return;
    saving_ = true;
    saved_ = false;
    // Copied before the wait, as a reload may replace original_ while the host is still writing.
    const BotSettings base = original_;
    settings_.dropUnusedNewCaps(base);
    settings_.ensureCaps();
    emit changed();
    runSave(settings_, base, loads_);
}

QCoro::Task<> SettingsDraft::runSave(BotSettings value, BotSettings base, std::uint64_t generation) {
    QPointer<SettingsDraft> self(this);
    std::vector<std::string> problems;
    try {
        problems = co_await host_.saveSettings(value, base);
    } catch (const std::exception& error) {
        problems = {error.what()};
    }
    if (!self) co_return;
    saving_ = false;
    problems_ = std::move(problems);
    if (problems_.empty()) {
        // No load has started since the save, so the written value becomes original_. settings_ is
        // left alone, which keeps edits made during the write.
        if (generation == loads_) {
            original_ = std::move(value);
            saved_ = true;
        } else {
            // A reload started while the file was being written may have read
            // the settings from before the write: read them once more.
            load(true);
            // Set after load(), which clears the flag.
            saved_ = true;
        }
    }
    emit changed();
}

void SettingsDraft::edit(const std::function<void(BotSettings&)>& change) {
    BotSettings copy = settings_;
    change(copy);
    if (copy == settings_) return;
    settings_ = std::move(copy);
    emit changed();
}

void SettingsDraft::setProblems(std::vector<std::string> problems) {
    if (problems == problems_) return;
    problems_ = std::move(problems);
    emit changed();
}

bool codexCapsShown(const BotSettings& settings, const std::set<Provider>& providersInUse) {
    // One project on Codex is enough, even when the global provider is another.
    return settings.provider == Provider::codex || providersInUse.contains(Provider::codex);
}

void LaunchAtLoginSwitch::toggle(bool on) {
    on_ = on;
    if (host_.launchAtLogin() == on) return;
    error_ = host_.setLaunchAtLogin(on);
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_settings_draft.cpp"
