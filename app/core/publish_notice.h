// The banner shown beside a run after its archived review was sent.
#pragma once

#include <optional>
#include <string>

namespace tessaline {

struct PublishNotice {
    enum class Tone { good, warning, bad };

    std::string runId; // the run that was sent; the notice belongs to it only
    Tone tone = Tone::good;
    std::string text;                  // the main line
    std::optional<std::string> detail; // a smaller line with technical detail
    bool posted = false;               // the comment is now on the forge

    bool operator==(const PublishNotice&) const = default;
};

} // namespace tessaline
