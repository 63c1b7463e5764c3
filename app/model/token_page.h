// The forges' token pages, built as web addresses part by part: the host is
// only ever the address's host (with an optional port), never pasted into text.
#pragma once

#include "core/forge.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::TokenPage {

// GitLab: https://<host>/-/user_settings/personal_access_tokens?name=tessaline&scopes=api
// GitHub: https://<host>/settings/tokens/new?scopes=repo&description=tessaline
// Bitbucket: the Atlassian account's API-token page, whatever the host.
// Absent when the host is not a plain host name or address with an optional
// port (anything with a path, query, fragment, user or blank).
std::optional<std::string> address(Forge forge, std::string_view host);

} // namespace tessaline::TokenPage
