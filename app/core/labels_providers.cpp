#include "core/labels_providers.h"

namespace tessaline::Labels {

std::string projectProvider(std::optional<Provider> project, Provider global) {
    if (project) return std::string(title(*project));
    return "podle globálního nastavení (" + std::string(title(global)) + ")";
}

std::optional<std::string> projectsWithOtherProvider(const std::vector<std::string>& keys,
                                                     const std::map<std::string, Provider>& providers,
                                                     Provider global) {
    std::string items;
    for (const std::string& key : keys) {
        auto entry = providers.find(key);
        if (entry == providers.end() || entry->second == global) continue;
        if (!items.empty()) items += ", ";
        items += key + " (" + std::string(title(entry->second)) + ")";
    }
    if (items.empty()) return std::nullopt;
    return "Jiného providera mají: " + items + ".";
}

} // namespace tessaline::Labels
