// The shared enumerations of where a project lives, which model provider runs
// a review, and which merge requests the bot reviews.
#pragma once

#include "core/raw_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// ---------------------------------------------------------------------------
// Forge: GitLab, GitHub or Bitbucket.

enum class Forge { gitlab, github, bitbucket };

inline constexpr std::array<Forge, 3> allForges{Forge::gitlab, Forge::github, Forge::bitbucket};

std::string_view rawValue(Forge forge);
// Exactly "gitlab", "github" or "bitbucket" (case matters).
template <> std::optional<Forge> fromRaw<Forge>(std::string_view raw);

// "GitLab", "GitHub", "Bitbucket".
std::string_view label(Forge forge);

// The public host offered for a new account of the forge.
std::string_view suggestedHost(Forge forge);

// The display name of a forge code the bot reports: the label for the three
// known codes, any other text unchanged ("GitLab" itself is not a code).
std::string forgeLabel(std::string_view forge);

// Host names compare without regard to case.
bool sameHost(std::string_view a, std::string_view b);

// The access-token scopes a Bitbucket account needs, in the order the account
// form lists them.
inline constexpr std::array<std::string_view, 6> bitbucketScopes{
    "read:user:bitbucket",        "read:workspace:bitbucket",    "read:repository:bitbucket",
    "read:pullrequest:bitbucket", "write:pullrequest:bitbucket", "read:pipeline:bitbucket"};

// The page on which the user creates an access token for the bot on `host`
// (Bitbucket: the Atlassian account's API-token page, whatever the host).
// Absent when no web address can be built from the host.
std::optional<std::string> tokenPage(Forge forge, std::string_view host);

// "https://<host>/<path><segment><iid>" with the forge's merge-request segment
// ("/-/merge_requests/", "/pull/", "/pull-requests/"). Host and path are used as
// given; absent when the text is not a web address.
std::optional<std::string> mergeRequestURL(Forge forge, std::string_view host, std::string_view path,
                                           std::int64_t iid);
// The same with the forge as the bot's text: "github" and "bitbucket" select
// those forges, every other text (unknown or empty) the GitLab form.
std::optional<std::string> mergeRequestURL(std::string_view forge, std::string_view host,
                                           std::string_view path, std::int64_t iid);

// ---------------------------------------------------------------------------
// Provider: the model provider that runs a review.

enum class Provider { claude, codex };

inline constexpr std::array<Provider, 2> allProviders{Provider::claude, Provider::codex};

std::string_view rawValue(Provider provider);
// Exactly "claude" or "codex".
template <> std::optional<Provider> fromRaw<Provider>(std::string_view raw);

// The provider's name in texts: "Claude", "Codex".
std::string_view title(Provider provider);
// The name of its command-line program: "Claude Code", "Codex".
std::string_view cliTitle(Provider provider);

// The reasoning-effort values offered for the provider, in menu order.
const std::vector<std::string>& effortLevels(Provider provider);
// Whether efforts outside effortLevels are acceptable (Codex only).
bool acceptsOtherEfforts(Provider provider);

struct ProviderCapabilities {
    bool costCap = false;
    bool turnCap = false;
    bool docker = false;
    bool agentTool = false;
    bool operator==(const ProviderCapabilities&) const = default;
};

// Claude: all four; Codex: none.
ProviderCapabilities capabilities(Provider provider);

// ---------------------------------------------------------------------------
// ReviewScope: every merge request of others, or only those where the user is
// a reviewer.

enum class ReviewScope { all, reviewer };

inline constexpr std::array<ReviewScope, 2> allReviewScopes{ReviewScope::all, ReviewScope::reviewer};

std::string_view rawValue(ReviewScope scope);
// Exactly "all" or "reviewer".
template <> std::optional<ReviewScope> fromRaw<ReviewScope>(std::string_view raw);

// "Všechny cizí MR", "Jen kde jsem reviewer".
std::string_view title(ReviewScope scope);

} // namespace tessaline
