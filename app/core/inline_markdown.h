// Inline Markdown for review texts: emphasis, strong emphasis, code spans,
// strikethrough, links, autolinks and backslash escapes. Block syntax
// (headings, lists, quotes, fences) is never interpreted, and every white-space
// character and line break of the text is kept.
//
// Review texts are written by others, so the parser reads any text in time
// linear in its length and with a fixed amount of stack:
// - Images have no syntax of their own: in "![alt](src)" the "!" stays text
//   and "[alt](src)" is an ordinary link.
// - A link holds no other link. When link text contains a link, the inner one
//   is the link and the outer brackets and destination stay text: "[a [b](y)
//   c](x)" gives "[a ", "b" linked to y, " c](x)".
// - A link with no text shows its destination as its text.
// - At most 1000 "[" wait for their "]" at once; a "[" beyond that stays text.
//   Parentheses nest at most 8 deep in a link destination; deeper, the
//   brackets are no link.
#pragma once

#include "core/shared_text.h"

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
    // The link target; one shared text for every run of one link.
    std::optional<SharedText> link;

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
