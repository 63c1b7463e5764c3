// Texts about forge accounts and the projects read through them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::Labels {

// "Načteno 3 projekty z 2 účtů; aktivita se počítá za posledních 30 dní."
// Without accounts the source is the GitLab host the report names, else
// "GitLabu".
std::string projectsLoaded(std::int64_t count, std::int64_t accounts, const std::optional<std::string>& host,
                           std::int64_t days);

// "Vidí ho i: a; b."
std::string alternativeAccounts(const std::vector<std::string>& ids);

// "MR za posledních 30 dní: 2 vlastních, 5 jako reviewer[; je naklonovaný na tomto počítači]".
std::string projectActivity(std::int64_t days, std::int64_t authored, std::int64_t reviewed, bool local);

// The confirmation before removing an account that projects use.
std::string removalWarning(const std::vector<std::string>& projects);

} // namespace tessaline::Labels
