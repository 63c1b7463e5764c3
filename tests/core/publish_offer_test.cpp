/*
 * Follows the sending of an archived shadow review from the button to the result. A detail state
 * decides whether a run can be sent and what stands in the way, the run tells how approving will
 * go, a confirmation puts both into Czech paragraphs, and the bot's outcome becomes a notice. A
 * notice kept in the state feeds back: a posted one for the same run takes the offer away and
 * makes the review button primary again. The helpers build a run and a state that are ready to
 * send, which the tests then alter.
 */
#include "core/detail_window_state.h"
#include "core/labels_publish.h"
#include "core/publish_notice.h"
#include "core/publish_outcome.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// A date that does not read is reported with its text, and the test goes on with a default Date
// instead of ending in an exception.
Date at(const char* iso) {
    auto date = ISODate::parse(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

const Calendar utc("UTC");
// Prague is an hour ahead of UTC in March, so a time formatted in the wrong zone shows up in the
// expected texts.
const Calendar prague("Europe/Prague");

// Holds what an offer needs: publishable is set and review is filled in. Tests write through
// run.review->, which would be undefined behaviour if review were left empty here.
MergeRequestRun shadowRun(std::string id = "run-1") {
    MergeRequestRun run;
    run.id = id;
    run.record.id = id;
    run.record.iid = 42;
    run.record.outcome = "shadow";
    run.publishable = true;
    run.review = ReviewDocument{};
    return run;
}

// Two reviewed projects make the project matter: a confirmation for group/lib writes lib#42, and a
// job without a project belongs to group/app, the default.
ProjectScope scope() {
    ProjectScope s;
    s.reviewed = {"group/app", "group/lib"};
    s.defaultPath = "group/app";
    return s;
}

// The reference, the merge request and the run share number 42, so a job for 42 blocks the offer
// once its project matches as well. The reference's project defaults to the scope's default.
MergeRequestDetailState stateFor(std::string forge, std::optional<std::string> refProject = "group/app") {
    MergeRequestDetail d;
    d.mr.iid = 42;
    d.mr.forge = std::move(forge);
    d.runs = {shadowRun()};
    return MergeRequestDetailState{MergeRequestRef{std::move(refProject), 42}, d};
}

PublishOutcome refused(std::string reason, std::optional<std::string> head = {},
                       std::optional<std::string> message = {}) {
    return PublishOutcome{PublishOutcome::Refused{std::move(reason), std::move(head), std::move(message)}};
}

// approved and error are set independently, so a test can build an outcome that is approved and
// yet carries an error.
PublishOutcome posted(bool approved, std::optional<PublishOutcome::ApproveError> error = {}) {
    PublishOutcome::Posted p;
    p.approved = approved;
    p.approveError = error;
    return PublishOutcome{p};
}

} // namespace

TEST(PublishOfferState, EveryStateWithItsTexts) {
    using Block = PublishOffer::Block;
    const ProjectScope s = scope();
    BotState::InProgressJob defaultJob; // the default project, unnamed
    defaultJob.iid = 42;
    // The same number in another project must not block; the number alone is not enough.
    BotState::InProgressJob otherProject;
    otherProject.iid = 42;
    otherProject.project = "group/lib";

    struct Case {
        const char* name;
        std::string forge;
        std::vector<BotState::InProgressJob> jobs;
        bool publishing;
        bool detailRunning;
        PublishOffer offer;
    };
    const std::string githubHelp = "Pošle archivovaný komentář tohoto shadow review do GitHubu, bez nového "
                                   "review a bez nákladů (model se "
                                   "nevolá).";
    // Publishing takes precedence over a running review, as the bitbucket case with both shows. A
    // review counts as running from either source, the bot's job list or the detail's own
    // progress. Known forges choose between PR and MR and get a declined Czech name; an unknown
    // one appears by its raw name after the word forge.
    const Case cases[] = {
        {"github, nothing running",
         "github",
         {},
         false,
         false,
         {"Odeslat do GitHubu", githubHelp, std::nullopt}},
        {"job in another project",
         "github",
         {otherProject},
         false,
         false,
         {"Odeslat do GitHubu", githubHelp, std::nullopt}},
        {"bot job without project",
         "github",
         {defaultJob},
         false,
         false,
         {"Odeslat do GitHubu", "Na PR právě běží review; odeslat jde, až skončí.", Block::reviewRunning}},
        {"detail reports running review",
         "gitlab",
         {},
         false,
         true,
         {"Odeslat do GitLabu", "Na MR právě běží review; odeslat jde, až skončí.", Block::reviewRunning}},
        {"publishing wins",
         "bitbucket",
         {defaultJob},
         true,
         true,
         {"Odesílám…", "Odesílání právě běží.", Block::publishing}},
        {"unknown forge",
         "gitea",
         {},
         false,
         false,
         {"Odeslat do forge gitea",
          "Pošle archivovaný komentář tohoto shadow review do forge gitea, bez nového review a bez nákladů "
          "(model "
          "se nevolá).",
          std::nullopt}},
    };
    for (const Case& c : cases) {
        MergeRequestDetailState state = stateFor(c.forge);
        if (c.detailRunning) state.data->inProgress = MergeRequestDetail::InProgress{};
        // Refers into state.data->runs, so that list must not change while run is in use.
        const MergeRequestRun& run = state.data->runs[0];
        const auto offer = state.publishOffer(run, c.jobs, s, c.publishing);
        ASSERT_TRUE(offer) << c.name;
        EXPECT_EQ(*offer, c.offer) << c.name;
        EXPECT_EQ(offer->isEnabled(), !c.offer.block) << c.name;
        // The pane overload has to agree with the run overload; with no run id asked for, the pane
        // shows the sole run.
        const ReviewPane pane = state.data->pane(std::nullopt, at("2025-03-05T12:00:00Z"), utc);
        EXPECT_EQ(state.publishOffer(pane, c.jobs, s, c.publishing), offer) << c.name;
        // An offer keeps the review button from being primary even while the offer is blocked.
        EXPECT_FALSE(state.reviewButtonIsPrimary(pane, c.jobs, s, c.publishing)) << c.name;
    }
}

TEST(PublishOfferState, NoOffer) {
    const ProjectScope s = scope();
    const Date now = at("2025-03-05T12:00:00Z");
    MergeRequestDetailState state = stateFor("gitlab");
    // A copy, so clearing publishable on it leaves the run inside state ready to send for the
    // later checks.
    MergeRequestRun run = state.data->runs[0];

    run.publishable = false;
    EXPECT_FALSE(state.publishOffer(run, {}, s, false));
    // Without loaded detail there is no offer, even for a run that could be sent, and the review
    // button is primary.
    MergeRequestDetailState noData{MergeRequestRef{std::nullopt, 42}};
    EXPECT_FALSE(noData.publishOffer(shadowRun(), {}, s, false));
    EXPECT_TRUE(noData.reviewButtonIsPrimary(ReviewPane{}, {}, s, false));

    // Notices: a refusal keeps the offer, a posted one for this run removes it.
    state.publishNotice = PublishNotice{"run-1", PublishNotice::Tone::warning, "x", std::nullopt, false};
    EXPECT_TRUE(state.publishOffer(state.data->runs[0], {}, s, false));
    state.publishNotice = PublishNotice{"other", PublishNotice::Tone::good, "x", std::nullopt, true};
    EXPECT_TRUE(state.publishOffer(state.data->runs[0], {}, s, false));
    state.publishNotice = PublishNotice{"run-1", PublishNotice::Tone::good, "x", std::nullopt, true};
    EXPECT_FALSE(state.publishOffer(state.data->runs[0], {}, s, false));
    EXPECT_TRUE(state.reviewButtonIsPrimary(state.data->pane(std::nullopt, now, utc), {}, s, false));
    // The notice is still found for its own run after the offer is gone, but not for another run.
    EXPECT_EQ(state.publishNoticeFor(state.data->runs[0]), state.publishNotice);
    EXPECT_EQ(state.publishNoticeFor(shadowRun("other-run")), std::nullopt);
    // Cleared so that the missing review, not the posted notice, is what removes the offer below.
    state.publishNotice.reset();

    // Only the review case of the pane offers sending.
    state.data->runs[0].review.reset();
    const ReviewPane without = state.data->pane("run-1", now, utc);
    ASSERT_TRUE(without.runWithoutReview());
    EXPECT_FALSE(state.publishOffer(without, {}, s, false));
    EXPECT_TRUE(state.reviewButtonIsPrimary(without, {}, s, false));
}

TEST(PublishApproveDecision, Cases) {
    using Why = PublishApprove::Why;
    struct Case {
        const char* name;
        std::optional<bool> publishApproves;
        std::optional<std::string> reviewRecommendation;
        std::optional<std::string> recordRecommendation;
        bool approveWithheld;
        bool own;
        PublishApprove expected;
        std::string text;
    };
    // An empty publishApproves leaves the choice to the bot's rules and true approves; reasons for
    // withholding are looked for when it is false. Leaving it to a human then beats being the
    // author. Being the author counts once the recommendation is exactly APPROVE, which is why the
    // lower-case case with own set reports no recommendation. With APPROVE and neither of these,
    // the remaining reason is that approving is switched off. The review's recommendation comes
    // before the record's, so HOLD beats the record's APPROVE.
    const Case cases[] = {
        {"bot rules", std::nullopt, "HOLD", std::nullopt, false, false, PublishApprove::byBotRules(),
         "podle pravidel bota (doporučení Approve, approve zapnutý v nastavení, neodložený na člověka)"},
        {"approves", true, std::nullopt, std::nullopt, false, false, PublishApprove::approve(), "ano"},
        {"own merge request", false, "APPROVE", std::nullopt, false, true,
         PublishApprove::withheld(Why::ownMergeRequest),
         "ne (autorem je účet bota, vlastní práci bot neschvaluje)"},
        {"left to human even when own", false, "APPROVE", std::nullopt, true, true,
         PublishApprove::withheld(Why::leftToHuman), "ne (approve je odložený na člověka)"},
        {"switched off", false, std::nullopt, "APPROVE", false, false,
         PublishApprove::withheld(Why::switchedOff), "ne (approve je v nastavení bota vypnutý)"},
        {"review verdict first", false, "HOLD", "APPROVE", false, false, PublishApprove::withheld(Why::hold),
         "ne (doporučení je Hold)"},
        {"no recommendation", false, std::nullopt, std::nullopt, false, false,
         PublishApprove::withheld(Why::noApproveRecommended), "ne (review approve nedoporučuje)"},
        {"lower case is another code", false, "approve", std::nullopt, false, true,
         PublishApprove::withheld(Why::noApproveRecommended), "ne (review approve nedoporučuje)"},
    };
    for (const Case& c : cases) {
        MergeRequestRun run = shadowRun();
        run.publishApproves = c.publishApproves;
        run.review->verdict.recommendation = c.reviewRecommendation;
        run.record.recommendation = c.recordRecommendation;
        run.approveWithheld = c.approveWithheld;
        EXPECT_EQ(run.publishApprove(c.own), c.expected) << c.name;
        EXPECT_EQ(Labels::publishApproveText(c.expected), c.text) << c.name;
    }
    MergeRequestRun noReview = shadowRun();
    // With no review, the recommendation can come from the record alone, which has none here
    // either.
    noReview.review.reset();
    noReview.publishApproves = false;
    EXPECT_EQ(noReview.publishApprove(false), PublishApprove::withheld(Why::noApproveRecommended));
}

TEST(PublishConfirmationTexts, ParagraphsAndTitle) {
    ProjectScope s = scope();
    const Date now = at("2025-03-05T12:00:00Z");
    MergeRequestDetailState state = stateFor("github", "group/lib");
    MergeRequestRun run = state.data->runs[0];
    // Shown trimmed and cut to its first nine characters, 012345678.
    run.record.headSha = "  0123456789abcdef0123456789abcdef01234567 ";
    run.record.startedAt = at("2025-03-05T09:00:00Z");
    // The finish time is preferred over the start: 10:15 UTC appears as 11:15 in Prague, without a
    // date because now falls on the same day.
    run.record.finishedAt = at("2025-03-05T10:15:00Z");
    run.publishApproves = false;
    run.review->verdict.recommendation = "APPROVE";
    state.data->mr.own = true;

    auto confirmation = state.publishConfirmation(run, s, now, prague);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, "Odeslat review do GitHubu?");
    EXPECT_EQ(confirmation->message,
              "Pošle se komentář z review head 012345678 (shadow z 11:15) do lib#42.\n\n"
              "Approve: ne (autorem je účet bota, vlastní práci bot neschvaluje).\n\n"
              "Bot před odesláním ověří, že PR je otevřený a head se nepohnul.");
    EXPECT_EQ(PublishConfirmation::confirmButton, "Odeslat");
    EXPECT_EQ(PublishConfirmation::cancelButton, "Zrušit");

    // Start only, no head, GitLab, a project without label.
    run.record.finishedAt.reset();
    // Blank after trimming, so the head is left out of the sentence.
    run.record.headSha = " ";
    state.data->mr.forge = "gitlab";
    state.data->mr.own = false;
    run.publishApproves.reset();
    // With a single reviewed project the target loses its name and is just !42; the exclamation
    // mark is GitLab's form, where GitHub has #.
    ProjectScope single;
    single.reviewed = {"group/lib"};
    single.defaultPath = "group/lib";
    // The start time 9:00 stands in for the missing finish, and with now in another year the full
    // date is shown.
    confirmation = state.publishConfirmation(run, single, at("2026-01-02T12:00:00Z"), utc);
    EXPECT_EQ(confirmation->title, "Odeslat review do GitLabu?");
    EXPECT_EQ(confirmation->message,
              "Pošle se komentář z review (shadow z 5. 3. 2025 9:00) do !42.\n\n"
              "Approve: podle pravidel bota (doporučení Approve, approve zapnutý v nastavení, neodložený na "
              "člověka).\n\n"
              "Bot před odesláním ověří, že MR je otevřené a head se nepohnul.");

    // Neither time.
    run.record.startedAt.reset();
    confirmation = state.publishConfirmation(run, single, now, utc);
    EXPECT_EQ(confirmation->message.substr(0, confirmation->message.find('\n')),
              "Pošle se komentář z review (shadow) do !42.");

    // No loaded detail, so there is nothing to confirm.
    MergeRequestDetailState noData{MergeRequestRef{"group/lib", 42}};
    EXPECT_FALSE(noData.publishConfirmation(run, s, now, utc));
}

TEST(PublishNoticeFromOutcome, Refusals) {
    using Tone = PublishNotice::Tone;
    struct Case {
        PublishOutcome outcome;
        std::optional<std::string> forge;
        std::string text;
        std::optional<std::string> detail;
        Tone tone;
    };
    // The forge picks the wording: PR for GitHub and Bitbucket, MR for GitLab, and MR too when the
    // forge is missing or unknown. The bot's message becomes the detail for publish-failed and for
    // a reason without its own text, which is quoted raw; for closed it is dropped. publish-failed
    // is the one refusal here with the bad tone. A moved head is cut to nine characters, or left
    // out if not given.
    const Case cases[] = {
        {refused("in-progress"), "github", "Na PR právě běží review nebo jiné odesílání; počkej, až skončí.",
         std::nullopt, Tone::warning},
        {refused("closed"), std::nullopt, "MR je zavřené, nic se neodeslalo.", std::nullopt, Tone::warning},
        {refused("closed"), "github", "PR je zavřený, nic se neodeslalo.", std::nullopt, Tone::warning},
        {refused("merged"), "bitbucket", "PR je už sloučený, nic se neodeslalo.", std::nullopt,
         Tone::warning},
        {refused("merged"), "gitlab", "MR je už sloučené, nic se neodeslalo.", std::nullopt, Tone::warning},
        {refused("merged"), "x", "MR je už sloučené, nic se neodeslalo.", std::nullopt, Tone::warning},
        {refused("no-shadow-review"), "gitlab",
         "Bot nemá archivované shadow review tohoto MR, které by šlo odeslat.", std::nullopt, Tone::warning},
        {refused("head-moved", "0123456789abcdef0123456789abcdef01234567"), "github",
         "Head se od shadow review posunul (PR je teď na 012345678); starý komentář se neodesílá, zrecenzuj "
         "PR "
         "znovu.",
         std::nullopt, Tone::warning},
        {refused("head-moved"), "gitlab",
         "Head se od shadow review posunul; starý komentář se neodesílá, zrecenzuj MR znovu.", std::nullopt,
         Tone::warning},
        {refused("already-posted"), "gitlab", "Komentář k této hlavě už v MR je, odeslat ho znovu nejde.",
         std::nullopt, Tone::warning},
        {refused("self-approved"), "github", "PR už schválil účet bota, komentář se neodesílá.", std::nullopt,
         Tone::warning},
        {refused("superseded-approvals"), "gitlab", "MR už schválili dva kolegové, komentář se neodesílá.",
         std::nullopt, Tone::warning},
        {refused("superseded-reviews"), "gitlab", "MR už zrecenzovali dva kolegové, komentář se neodesílá.",
         std::nullopt, Tone::warning},
        {refused("publish-failed", std::nullopt, "HTTP 502"), "gitlab",
         "Komentář se nepodařilo odeslat a nic se nezapsalo. Když šlo jen o výpadek forge, zkus to znovu "
         "později.",
         "HTTP 502", Tone::bad},
        {refused("rate-limited", std::nullopt, "zkus později"), "gitlab",
         "Bot odeslání odmítl (důvod „rate-limited“).", "zkus později", Tone::warning},
        {refused("closed", std::nullopt, "ignored"), "gitlab", "MR je zavřené, nic se neodeslalo.",
         std::nullopt, Tone::warning},
    };
    for (const Case& c : cases) {
        const PublishNotice notice = PublishNotice::fromOutcome(c.outcome, "run-9", c.forge);
        // The last field is false for a refusal: this attempt posted nothing, so the notice leaves
        // the offer in place.
        EXPECT_EQ(notice, (PublishNotice{"run-9", c.tone, c.text, c.detail, false})) << c.text;
    }
}

TEST(PublishNoticeFromOutcome, PostedAndFailure) {
    using Tone = PublishNotice::Tone;
    using Error = PublishOutcome::ApproveError;
    struct Case {
        PublishOutcome outcome;
        std::optional<std::string> forge;
        std::string text;
        std::optional<std::string> detail;
        Tone tone;
    };
    // An approve error decides the text even when approved is true, as the last case shows.
    // Statuses 401 and 403 share one explanation, 409 means a moved head, and other or missing
    // statuses get the general one. The detail joins status and message with a dot, uses whichever
    // is present, and is empty when both are missing. A missing forge reads as GitLab.
    const Case cases[] = {
        {posted(true), "github", "Odesláno do GitHubu: komentář je v PR, approve odeslán.", std::nullopt,
         Tone::good},
        {posted(false), std::nullopt, "Odesláno do GitLabu: komentář je v MR, approve se neposílal.",
         std::nullopt, Tone::good},
        {posted(false, Error{403, "m"}), "gitlab",
         "Odesláno do GitLabu: komentář je v MR, ale approve forge odmítl: účet bota approve dát nesmí, nebo "
         "už MR "
         "není otevřené.",
         "HTTP 403 · m", Tone::warning},
        {posted(false, Error{401, std::nullopt}), "github",
         "Odesláno do GitHubu: komentář je v PR, ale approve forge odmítl: účet bota approve dát nesmí, nebo "
         "už MR "
         "není otevřené.",
         "HTTP 401", Tone::warning},
        {posted(false, Error{409, "moved"}), "bitbucket",
         "Odesláno do Bitbucketu: komentář je v PR, ale approve forge odmítl: head se mezitím posunul.",
         "HTTP 409 · moved", Tone::warning},
        {posted(false, Error{500, std::nullopt}), "gitlab",
         "Odesláno do GitLabu: komentář je v MR, ale approve forge odmítl: approve nebyl přijat.", "HTTP 500",
         Tone::warning},
        {posted(false, Error{std::nullopt, std::nullopt}), "y",
         "Odesláno do forge y: komentář je v MR, ale approve forge odmítl: approve nebyl přijat.",
         std::nullopt, Tone::warning},
        {posted(true, Error{std::nullopt, "nope"}), "gitlab",
         "Odesláno do GitLabu: komentář je v MR, ale approve forge odmítl: approve nebyl přijat.", "nope",
         Tone::warning},
    };
    for (const Case& c : cases) {
        const PublishNotice notice = PublishNotice::fromOutcome(c.outcome, "run-9", c.forge);
        // The last field is true even with an approve error, because the comment itself was
        // posted.
        EXPECT_EQ(notice, (PublishNotice{"run-9", c.tone, c.text, c.detail, true})) << c.text;
    }

    EXPECT_EQ(
        PublishNotice::fromFailure("Bot neodpověděl.", "run-3"),
        (PublishNotice{"run-3", Tone::bad, "Odeslání se nepovedlo: Bot neodpověděl.", std::nullopt, false}));
    // An absent detail and an empty one are different values, so an empty string cannot stand for
    // "no detail" in a comparison.
    PublishNotice a{"r", Tone::good, "t", std::nullopt, true};
    PublishNotice b{"r", Tone::good, "t", std::string(), true};
    EXPECT_NE(a, b);
}

TEST(PublishTexts, Constants) {
    EXPECT_EQ(Labels::publishing, "Odesílám…");
    EXPECT_EQ(Labels::publishableMark, "lze odeslat");
    EXPECT_EQ(Labels::publishableMarkHelp,
              "Shadow review, které jde odeslat bez nového review (tlačítko v kartě review)");
    EXPECT_EQ(Labels::publishButton(std::nullopt), "Odeslat do GitLabu");
    EXPECT_EQ(Labels::publishButton(std::string("gitlab")), Labels::publishButton(std::nullopt));
}
