/*
 * Decides whether a run's archived review can be sent, what becomes of the approve and what the
 * confirmation says. An offer is absent, disabled with a reason, or enabled, and the checks run in
 * that order. The pane overload hands its run to the run overload, and the review button is
 * primary exactly when that gives no offer. The notice kept in the state feeds back here: once it
 * says a run was posted, that run is no longer offered.
 */
#include "core/publish_offer.h"

#include "core/detail_window_state.h"
#include "core/labels.h"
#include "core/labels_publish.h"
#include "core/text.h"

namespace tessaline {

PublishApprove MergeRequestRun::publishApprove(bool ownMergeRequest) const {
    using Why = PublishApprove::Why;
    // `publishApproves` has three states: absent leaves the approve to the bot, true gives it, and
    // only false goes on to look for a reason in the recommendation.
    if (!publishApproves) return PublishApprove::byBotRules();
    if (*publishApproves) return PublishApprove::approve();
    const std::optional<std::string> verdict = recommendation();
    if (!verdict) return PublishApprove::withheld(Why::noApproveRecommended);
    if (*verdict == "APPROVE") {
        // The review itself favoured an approve, so the reason lies outside the verdict.
        // `approveWithheld` wins over the merge request being one's own.
        if (approveWithheld) return PublishApprove::withheld(Why::leftToHuman);
        return PublishApprove::withheld(ownMergeRequest ? Why::ownMergeRequest : Why::switchedOff);
    }
    if (*verdict == "HOLD") return PublishApprove::withheld(Why::hold);
    return PublishApprove::withheld(Why::noApproveRecommended);
}

bool MergeRequestDetailState::reviewRunning(const std::vector<BotState::InProgressJob>& jobs,
                                            const ProjectScope& scope) const {
    // Either source is enough. The job list answers even before the detail has loaded, when `data`
    // is still absent.
    if (scope.holds(jobs, ref.iid, ref.project)) return true;
    return data && data->inProgress.has_value();
}

std::optional<PublishOffer>
MergeRequestDetailState::publishOffer(const MergeRequestRun& run,
                                      const std::vector<BotState::InProgressJob>& jobs,
                                      const ProjectScope& scope, bool publishing) const {
    if (!data || !run.publishable) return std::nullopt;
    // Only a posted notice for this very run removes the offer; after a refusal or a failure the
    // run can be sent again.
    if (publishNotice && publishNotice->runId == run.id && publishNotice->posted) return std::nullopt;
    const std::optional<std::string> forge = data->mr.forge;
    // Checked before the running review, so when both hold the button speaks of the sending.
    if (publishing)
        return PublishOffer{std::string(Labels::publishing), "Odesílání právě běží.",
                            PublishOffer::Block::publishing};
    if (reviewRunning(jobs, scope))
        return PublishOffer{Labels::publishButton(forge),
                            "Na " + Labels::requestWord(forge) +
                                " právě běží review; odeslat jde, až skončí.",
                            PublishOffer::Block::reviewRunning};
    return PublishOffer{Labels::publishButton(forge), Labels::publishHelp(forge), std::nullopt};
}

std::optional<PublishOffer>
MergeRequestDetailState::publishOffer(const ReviewPane& pane,
                                      const std::vector<BotState::InProgressJob>& jobs,
                                      const ProjectScope& scope, bool publishing) const {
    const ReviewPane::Review* review = pane.review();
    if (!review) return std::nullopt;
    return publishOffer(review->run, jobs, scope, publishing);
}

bool MergeRequestDetailState::reviewButtonIsPrimary(const ReviewPane& pane,
                                                    const std::vector<BotState::InProgressJob>& jobs,
                                                    const ProjectScope& scope, bool publishing) const {
    // A disabled offer still counts as an offer, so the review button does not become primary
    // while sending is merely blocked.
    return !publishOffer(pane, jobs, scope, publishing).has_value();
}

std::optional<PublishConfirmation>
MergeRequestDetailState::publishConfirmation(const MergeRequestRun& run, const ProjectScope& scope, Date now,
                                             const Calendar& calendar) const {
    if (!data) return std::nullopt;
    const MergeRequestDetail::Header& header = data->mr;
    const std::optional<std::string> forge = header.forge;
    // The loaded header's project wins; the reference's project fills in when the header has none.
    const std::optional<std::string> project = header.project ? header.project : ref.project;
    const std::string reference =
        scope.label(project).value_or("") + Labels::requestNumber(header.iid, forge);

    std::string head;
    // A missing or blank head is left out of the sentence instead of leaving the word "head" with
    // nothing after it.
    if (std::optional<std::string> sha = nonBlank(run.record.headSha))
        head = " head " + prefixCharacters(*sha, 9);
    std::string when = "shadow";
    // Prefers the finish time, then the start time; with neither, the text says just "shadow".
    if (std::optional<Date> at = run.record.finishedAt ? run.record.finishedAt : run.record.startedAt)
        when = "shadow z " + Labels::runTime(*at, now, calendar);

    // The Czech adjective must agree in gender with the forge's request word: "otevřený" for these
    // two, "otevřené" for others and for an absent forge.
    const bool masculine = forge == "github" || forge == "bitbucket";
    const std::string first = "Pošle se komentář z review" + head + " (" + when + ") do " + reference + ".";
    const std::string second = "Approve: " + Labels::publishApproveText(run.publishApprove(header.own)) + ".";
    const std::string third = "Bot před odesláním ověří, že " + Labels::requestWord(forge) +
                              (masculine ? " je otevřený" : " je otevřené") + " a head se nepohnul.";
    return PublishConfirmation{"Odeslat review " + Labels::toForge(forge) + "?",
                               first + "\n\n" + second + "\n\n" + third};
}

std::optional<PublishNotice> MergeRequestDetailState::publishNoticeFor(const MergeRequestRun& run) const {
    // Matched by run id, so the result of sending one run is not shown beside another.
    if (publishNotice && publishNotice->runId == run.id) return publishNotice;
    return std::nullopt;
}

} // namespace tessaline
