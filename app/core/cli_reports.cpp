/*
 * Turns the JSON answers of three CLI commands into plain structs. Each parser throws when a
 * member it cannot do without is missing, and lets the others fall back to a default or stay
 * absent.
 */
#include "core/cli_reports.h"

#include "core/json_members.h"

namespace tessaline {

ConfigValidation ConfigValidation::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    const auto ok = boolMember(root, "ok");
    if (!ok) throw JSONParseError("validation result without ok", 0);
    ConfigValidation validation;
    validation.ok = *ok;
    validation.configFound = boolMember(root, "configFound").value_or(false);
    // A missing list leaves problems empty, and entries that are not strings are skipped: ["a", 5]
    // yields one problem.
    if (const JSONValue* problems = root.find("problems"); problems && problems->items()) {
        for (const JSONValue& item : *problems->items()) {
            if (auto problem = item.stringPtr()) validation.problems.emplace_back(*problem);
        }
    }
    return validation;
}

NotificationTestReport NotificationTestReport::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    const auto delivered = boolMember(root, "delivered");
    if (!delivered) throw JSONParseError("notification test without delivered", 0);
    return NotificationTestReport{*delivered, stringMember(root, "via"), stringMember(root, "reason")};
}

WhoAmI WhoAmI::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    auto host = stringMember(root, "host");
    auto username = stringMember(root, "username");
    if (!host || !username) throw JSONParseError("whoami without host and username", 0);
    auto name = stringMember(root, "name");
    WhoAmI who{std::move(*host), std::move(*username), {}};
    // The fallback copies who.username, since the local username was moved from one line above.
    who.name = name ? std::move(*name) : who.username;
    return who;
}

} // namespace tessaline
