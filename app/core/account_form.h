// The checks and texts of the add-account card: the host the user typed, the
// form's problems, field titles and hints per forge, and the text shown when
// the bot refuses the new account.
#pragma once

#include "core/forge.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessaline::AccountForm {

// Trimmed, without a leading "https://" and then "http://" (any letter case),
// cut before the first "/", lower-cased: " HTTPS://GitLab.Example.com/x " →
// "gitlab.example.com".
std::string normalizedHost(std::string_view text);

// A host name of ASCII letters, digits, "." and "-" starting with a letter or
// digit, optionally followed by ":" and a port of digits.
bool isHost(std::string_view text);

// The form's problems in the order host, user, token; empty when the form may
// be sent. The host is normalised before it is checked.
std::vector<std::string> problems(std::string_view host, std::string_view user, std::string_view token);

std::string userTitle(Forge forge);
std::string userHint(Forge forge);
std::string tokenTitle(Forge forge);
std::string tokenHint(Forge forge);

// The text shown when `accounts add` failed, from the failure text of the
// command (already masked).
std::string addFailure(std::string_view message);

} // namespace tessaline::AccountForm
