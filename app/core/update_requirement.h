// The bot's demand, in state.json ("updateRequired"), that the application be
// at least a given version.
#pragma once

#include "core/json_value.h"

#include <optional>
#include <string>

namespace tessaline {

struct UpdateRequirement {
    // As the bot wrote it, white space and a "v" prefix included.
    std::string minimumVersion;
    // The bot's explanation for the user, trimmed; absent when blank.
    std::optional<std::string> message;

    // An object whose "minimumVersion" is a text that starts (after optional
    // white space and an optional "v" or "V") with a digit; absent otherwise.
    static std::optional<UpdateRequirement> from(const JSONValue* json);
    static std::optional<UpdateRequirement> from(const JSONValue& json);
    static std::optional<UpdateRequirement> from(const std::optional<JSONValue>& json);

    bool operator==(const UpdateRequirement&) const = default;
};

} // namespace tessaline
