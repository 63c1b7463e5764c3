// What a finished child process left behind, and the short texts that tell
// the user why a command failed.
#pragma once

#include "core/process_ending.h"

#include <optional>
#include <string>

namespace tessaline {

struct ProcessResult {
    ProcessEnding ending = ProcessEnding::exited(0);
    // The whole standard output as UTF-8 (invalid sequences replaced), kept
    // as written: empty lines and the final line break stay.
    std::string stdout;
    // The standard-error lines as they were handed on while the child ran
    // (empty lines dropped, one trailing CR removed), joined with "\n".
    std::string stderr;

    bool operator==(const ProcessResult&) const = default;

    // The lines that say what went wrong: the last three; when the last line
    // is a stack frame ("    at …"), the message above the frames and the
    // innermost frame. Trimmed.
    std::string stderrTail() const;

    // "<name> <how it ended>", then ": <stderrTail>" when there is a tail.
    std::string failureText(std::string_view name) const;

    // The first non-blank standard-error line (any line break counts),
    // trimmed, cut to 200 characters followed by "…".
    std::optional<std::string> firstStderrLine() const;
};

} // namespace tessaline
