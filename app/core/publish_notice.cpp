/*
 * Turns the result of sending a review into a banner's text, tone and detail. A refusal takes its
 * words from Labels and counts as not posted. A sent comment counts as posted even when the forge
 * refused the approve, which only lowers the tone to a warning. A failed command gives a bad tone
 * with the failure in the main line.
 */
#include "core/publish_notice.h"

#include "core/labels.h"
#include "core/labels_publish.h"
#include "core/publish_outcome.h"

namespace tessaline {

namespace {

// Why the forge refused the approve, by its HTTP status.
std::string_view approveRefusalCause(const std::optional<std::int64_t>& status) {
    if (status && (*status == 401 || *status == 403))
        return "účet bota approve dát nesmí, nebo už MR není otevřené";
    if (status && *status == 409) return "head se mezitím posunul";
    // Covers other statuses and an answer without a status.
    return "approve nebyl přijat";
}

} // namespace

PublishNotice PublishNotice::fromOutcome(const PublishOutcome& outcome, std::string runId,
                                         const std::optional<std::string>& forge) {
    PublishNotice notice;
    notice.runId = std::move(runId);
    if (const PublishOutcome::Refused* refused = outcome.refused()) {
        Labels::PublishRefusalText text = Labels::publishRefusal(*refused, forge);
        notice.text = std::move(text.text);
        notice.detail = std::move(text.detail);
        // Only "publish-failed" is shown as bad; other codes, unknown ones included, give a
        // warning.
        notice.tone = refused->reason == "publish-failed" ? Tone::bad : Tone::warning;
        notice.posted = false;
        return notice;
    }
    // The outcome holds either a refusal or a posted answer, so past the return above this pointer
    // is set.
    const PublishOutcome::Posted& posted = *outcome.posted();
    const std::string sent =
        "Odesláno " + Labels::toForge(forge) + ": komentář je v " + Labels::requestWord(forge);
    notice.posted = true;
    if (const auto& error = posted.approveError) {
        notice.text =
            sent + ", ale approve forge odmítl: " + std::string(approveRefusalCause(error->status)) + ".";
        notice.tone = Tone::warning;
        notice.detail = Labels::approveErrorDetail(*error);
    } else {
        notice.text = sent + (posted.approved ? ", approve odeslán." : ", approve se neposílal.");
        notice.tone = Tone::good;
    }
    return notice;
}

PublishNotice PublishNotice::fromFailure(std::string_view failure, std::string runId) {
    return PublishNotice{std::move(runId), Tone::bad, Labels::leadIn("Odeslání se nepovedlo", failure),
                         std::nullopt, false};
}

} // namespace tessaline
