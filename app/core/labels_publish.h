// Texts of sending an archived review: the button and its help, the approve
// line of the confirmation, the refusals of the bot and the approve error.
//
// A forge reaches these texts as its raw value ("gitlab", "github",
// "bitbucket"), compared exactly; absent counts as GitLab, any other name is
// worded "forge <name>" with MR.
#pragma once

#include "core/publish_offer.h"
#include "core/publish_outcome.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

inline constexpr std::string_view publishing = "Odesílám…";
// The mark of a publishable run in the history list, and its help.
inline constexpr std::string_view publishableMark = "lze odeslat";
inline constexpr std::string_view publishableMarkHelp =
    "Shadow review, které jde odeslat bez nového review (tlačítko v kartě review)";

// "Odeslat do GitHubu".
std::string publishButton(const std::optional<std::string>& forge);
// The help of the enabled button: no new review and no costs.
std::string publishHelp(const std::optional<std::string>& forge);

// "ano", "ne (…)" or "podle pravidel bota (…)".
std::string publishApproveText(const PublishApprove& approve);

// A refusal of the bot as a banner's line and, for failures and unknown
// reasons, the bot's message as its detail.
struct PublishRefusalText {
    std::string text;
    std::optional<std::string> detail;
    bool operator==(const PublishRefusalText&) const = default;
};
PublishRefusalText publishRefusal(const PublishOutcome::Refused& refusal,
                                  const std::optional<std::string>& forge);

// "HTTP 403 · message"; absent without status and message.
std::optional<std::string> approveErrorDetail(const PublishOutcome::ApproveError& error);

} // namespace tessaline::Labels
