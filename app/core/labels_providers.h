// Texts about the model provider of each watched project.
#pragma once

#include "core/forge.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::Labels {

// The project's own provider ("Claude", "Codex"), else
// "podle globálního nastavení (<global>)".
std::string projectProvider(std::optional<Provider> project, Provider global);

// "Jiného providera mají: a (Codex), b (Codex)." for the keys, in the given
// order, whose own provider differs from the global one; absent when none does.
std::optional<std::string> projectsWithOtherProvider(const std::vector<std::string>& keys,
                                                     const std::map<std::string, Provider>& providers,
                                                     Provider global);

} // namespace tessaline::Labels
