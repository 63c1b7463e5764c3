// Small answers of the bot's CLI: the configuration check, the notification
// test and the forge account the bot acts as.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// `config validate --json --config <path>`.
struct ConfigValidation {
    bool ok = false;          // the bot accepts the configuration
    bool configFound = false; // the file exists (without it the bot runs on defaults)
    std::vector<std::string> problems; // the bot's messages about wrong keys

    bool operator==(const ConfigValidation&) const = default;

    // Throws JSONParseError; "validation result without ok" when "ok" is not a bool.
    static ConfigValidation parse(std::string_view text);
};

// `notify test --json`.
struct NotificationTestReport {
    bool delivered = false;
    std::optional<std::string> via;    // "app", "osascript" or another channel name
    std::optional<std::string> reason; // why it was not delivered

    bool operator==(const NotificationTestReport&) const = default;

    // Throws JSONParseError; "notification test without delivered" when
    // "delivered" is not a bool.
    static NotificationTestReport parse(std::string_view text);
};

// The forge account the bot acts as.
struct WhoAmI {
    std::string host;
    std::string username;
    std::string name; // the display name, else the username

    bool operator==(const WhoAmI&) const = default;

    // Throws JSONParseError; "whoami without host and username" when either
    // is not a string.
    static WhoAmI parse(std::string_view text);
};

} // namespace tessaline
