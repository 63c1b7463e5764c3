// The bot's answer to `publish <iid> [--project <path>] --json`, read together
// with how the command ended.
#pragma once

#include "core/process_ending.h"
#include "core/raw_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

// Why the bot refused to send an archived review.
enum class PublishReason {
    inProgress,
    closed,
    merged,
    noShadowReview,
    headMoved,
    alreadyPosted,
    selfApproved,
    supersededApprovals,
    supersededReviews,
    publishFailed,
};

inline constexpr std::array<PublishReason, 10> allPublishReasons{
    PublishReason::inProgress,
    PublishReason::closed,
    PublishReason::merged,
    PublishReason::noShadowReview,
    PublishReason::headMoved,
    PublishReason::alreadyPosted,
    PublishReason::selfApproved,
    PublishReason::supersededApprovals,
    PublishReason::supersededReviews,
    PublishReason::publishFailed,
};

// "in-progress", "closed", "merged", "no-shadow-review", "head-moved",
// "already-posted", "self-approved", "superseded-approvals",
// "superseded-reviews", "publish-failed".
std::string_view rawValue(PublishReason reason);
template <> std::optional<PublishReason> fromRaw<PublishReason>(std::string_view raw);

struct PublishOutcome {
    // The forge refused the approve; the comment is posted all the same.
    struct ApproveError {
        std::optional<std::int64_t> status; // HTTP status
        std::optional<std::string> message; // trimmed, never blank
        bool operator==(const ApproveError&) const = default;
    };

    struct Posted {
        std::optional<std::int64_t> noteId;
        bool approved = false;
        std::optional<ApproveError> approveError;
        std::optional<std::string> headSha; // as the bot wrote it
        bool operator==(const Posted&) const = default;
    };

    struct Refused {
        std::string reason; // a PublishReason code, or another code kept as written
        std::optional<std::string> headSha;
        std::optional<std::string> message;
        bool operator==(const Refused&) const = default;
    };

    // An answer that cannot be read, or that contradicts the exit status.
    // what() is "Odpověď bota o odeslání nejde přečíst: <reason>".
    class ParseError : public std::runtime_error {
    public:
        explicit ParseError(std::string reason);
        const std::string& reason() const { return reason_; }
        std::string description() const { return what(); }

    private:
        std::string reason_;
    };

    std::variant<Posted, Refused> value;

    // Throws ParseError: output not JSON, no bool "posted", "posted" true
    // without exit status 0, "posted" false without a non-zero exit status,
    // or a refusal without a reason.
    static PublishOutcome parse(std::string_view output, const ProcessEnding& ending);

    const Posted* posted() const { return std::get_if<Posted>(&value); }
    const Refused* refused() const { return std::get_if<Refused>(&value); }

    bool operator==(const PublishOutcome&) const = default;
};

} // namespace tessaline
