// The prompt briefs that drive the bot's model passes: Markdown templates with
// placeholders written as "{{NAME}}". The bot ships a default text of each
// brief in its checkout ("briefs/<name>.md") and reads a custom copy from its
// briefs folder; it refuses a brief with a placeholder it does not know, so a
// custom brief is checked before it is saved.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::BriefTemplate {

struct Brief {
    std::string name;    // the identity and the stem of the file name
    std::string title;   // Czech, shown in the settings
    std::string purpose; // Czech, what the brief is for

    const std::string& id() const { return name; }
    // "<name>.md"
    std::string fileName() const;
    // The placeholder names the brief may use: the common ones, and for
    // "delta" also OLD_HEAD.
    std::set<std::string> placeholders() const;

    bool operator==(const Brief&) const = default;
};

// pass1, pass2, delta and example-comment, in this order.
const std::vector<Brief>& briefs();

// The 26 names every brief may use: PROFILE_<key> for the ten profile keys
// (upper case, "-" as "_") and the sixteen job placeholders.
const std::set<std::string>& commonPlaceholders();

// "{{" + name + "}}"
std::string token(std::string_view name);

// The placeholder names of the text that the brief does not allow, each once,
// in the order of first use. A placeholder is two opening braces, a run of
// characters without braces (line breaks included) and two closing braces;
// its name is that run trimmed of white space and line breaks, compared
// case-sensitively.
std::vector<std::string> unknownPlaceholders(std::string_view text, const Brief& brief);

} // namespace tessaline::BriefTemplate
