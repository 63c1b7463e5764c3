// The banner shown beside a run after its archived review was sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

struct PublishOutcome;

struct PublishNotice {
    enum class Tone { good, warning, bad };

    std::string runId; // the run that was sent; the notice belongs to it only
    Tone tone = Tone::good;
    std::string text;                  // the main line
    std::optional<std::string> detail; // a smaller line with technical detail
    bool posted = false;               // the comment is now on the forge

    // The banner after the bot answered a publish of the run, worded for the
    // shown merge request's forge (absent: GitLab).
    static PublishNotice fromOutcome(const PublishOutcome& outcome, std::string runId,
                                     const std::optional<std::string>& forge);
    // The banner after the command failed: "Odeslání se nepovedlo: <failure>".
    static PublishNotice fromFailure(std::string_view failure, std::string runId);

    bool operator==(const PublishNotice&) const = default;
};

} // namespace tessaline
