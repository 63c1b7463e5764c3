// Czech texts of the bot's codes: decision reasons and actions, run outcomes,
// job stages, limit reasons, post modes and run kinds. A code that a table does
// not list is shown unchanged, as the bot wrote it; codes compare exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// Why the tick decided as it did ("eligible" → "způsobilý", …).
std::string reason(std::string_view code);
// What the tick decided ("go" → "k review", …).
std::string action(std::string_view code);
// How a run ended ("posted" → "odesláno", …).
std::string outcome(std::string_view code);
// Which limit the bot waits for ("five-hour-limit" → "5h okno", …).
std::string limitReason(std::string_view code);
// The bot's post mode ("live", "shadow") with what it means.
std::string mode(std::string_view code);
// A run's kind: absent is a plain review, "rereview" a re-review.
std::string kind(std::optional<std::string_view> code);
// What a running job does; absent means it is starting. A model name is
// appended in parentheses.
std::string stage(std::optional<std::string_view> code, std::optional<std::string_view> model = std::nullopt);

} // namespace tessaline::Labels
