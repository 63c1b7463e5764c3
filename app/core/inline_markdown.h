// Inline Markdown for review texts: emphasis, strong emphasis, code spans,
// strikethrough, links, autolinks and backslash escapes. Block syntax
// (headings, lists, quotes, fences) is never interpreted, and every white-space
// character and line break of the text is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// One run of text with its styles. Adjacent runs with equal styles are merged.
struct StyledRun {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<std::string> link;

    bool operator==(const StyledRun&) const = default;
    bool sameStyle(const StyledRun& other) const {
        return emphasis == other.emphasis && strong == other.strong && code == other.code &&
               strikethrough == other.strikethrough && link == other.link;
    }
};

using StyledText = std::vector<StyledRun>;

namespace InlineMarkdown {

// Parses the inline syntax. Throws std::invalid_argument when the text cannot
// be parsed (it is not valid UTF-8).
StyledText parse(std::string_view text);

// The parsed runs, or the text unchanged as one plain run when parsing fails.
// An empty text gives no runs.
StyledText attributed(std::string_view text);

// The characters of the runs, without styles.
std::string plainText(const StyledText& text);

} // namespace InlineMarkdown

} // namespace tessaline
