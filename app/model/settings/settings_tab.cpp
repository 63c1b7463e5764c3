/*
 * Maps each settings tab to its raw value, its title and its symbol name, and a raw value back to
 * its tab. The way back searches allSettingsTabs by comparing rawValue, so both directions share
 * one table of names, and a tab left out of that array would have a raw value that fromRaw cannot
 * find.
 */
#include "model/settings/settings_tab.h"

namespace tessaline {

std::string_view rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::bot: return "bot";
    case SettingsTab::models: return "models";
    case SettingsTab::accounts: return "accounts";
    case SettingsTab::projects: return "projects";
    case SettingsTab::briefs: return "briefs";
    case SettingsTab::app: return "app";
    }
    // Reached only by a value outside the enumeration, which then reads as the bot tab.
    return "bot";
}

template <> std::optional<SettingsTab> fromRaw<SettingsTab>(std::string_view raw) {
    for (SettingsTab tab : allSettingsTabs)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

std::string_view title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::bot: return "Bot";
    case SettingsTab::models: return "Modely";
    case SettingsTab::accounts: return "Účty";
    case SettingsTab::projects: return "Projekty";
    case SettingsTab::briefs: return "Prompty";
    case SettingsTab::app: return "Aplikace";
    }
    return "";
}

std::string_view symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::bot: return "gearshape";
    case SettingsTab::models: return "cpu";
    case SettingsTab::accounts: return "person.crop.circle";
    case SettingsTab::projects: return "folder";
    case SettingsTab::briefs: return "doc.text";
    case SettingsTab::app: return "TessalineTemplate";
    }
    return "";
}

} // namespace tessaline
