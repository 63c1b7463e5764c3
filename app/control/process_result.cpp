/*
 * Condenses the standard error of a finished child into short texts for the user, either a tail of
 * the last telling lines or the first line with any content.
 */
#include "control/process_result.h"

#include "core/review_refusal.h"
#include "core/text.h"

#include <string_view>
#include <vector>

namespace tessaline {

namespace {

bool isStackFrame(std::string_view line) {
    return line.starts_with("    at ");
}

} // namespace

std::string ProcessResult::stderrTail() const {
    std::vector<std::string_view> lines;
    std::string_view rest = stderr;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const auto line = rest.substr(0, newline);
        if (!line.empty()) lines.push_back(line);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    }
    if (lines.empty()) return {};

    // With three lines or fewer this starts at 0, which also avoids an unsigned underflow.
    std::size_t first = lines.size() > 3 ? lines.size() - 3 : 0;
    std::size_t end = lines.size();
    if (isStackFrame(lines.back())) {
        std::size_t index = lines.size();
        while (index > 0 && isStackFrame(lines[index - 1]))
            --index;
        if (index > 0) {
            first = index - 1;
            end = index + 1;
        }
    }
    std::string joined;
    for (std::size_t i = first; i < end; ++i) {
        if (i > first) joined += '\n';
        joined += lines[i];
    }
    return trimmed(joined);
}

std::string ProcessResult::failureText(std::string_view name) const {
    std::string text = std::string(name) + " " + ending.description();
    if (auto tail = stderrTail(); !tail.empty()) text += ": " + tail;
    return text;
}

std::optional<std::string> ProcessResult::firstStderrLine() const {
    constexpr std::size_t limit = 200;
    std::optional<std::string> found;
    ReviewRefusalLine::forEachLine(stderr, [&](std::string_view line) {
        found = nonBlank(line);
        return !found;
    });
    // The limit counts characters, not bytes: 200 stay as they are, 201 become 200 and the
    // ellipsis.
    if (found && characterCount(*found) > limit) found = prefixCharacters(*found, limit) + "…";
    return found;
}

} // namespace tessaline
