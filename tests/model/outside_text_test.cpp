// Texts composed of our own words and outside ones (titles, authors, project
// names, account names, the bot's messages): whatever an outside part holds,
// ICU's bidirectional algorithm shows our own parts in their order.
#include "core/labels.h"
#include "core/manual_review.h"
#include "model/detail/detail_plan.h"
#include "model/onboarding/onboarding_plan.h"
#include "model/popover/queue_plan.h"
#include "model/popover/review_plan.h"
#include "model/popover/row_plan.h"

#include "core/visual_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

using testing::ownTextOutOfOrder;

// Each closes an isolate early, leaves one open, overrides or embeds, or ends
// the paragraph, and then tries to reverse what follows.
const std::vector<std::string> hostileTexts = {
    "Oprava\u2069\u202E přihlášení", // U+2069 U+202E
    "\u202Eeltit",                   // U+202E alone
    "\u2066abc",                     // U+2066 left open
    "\u2067\u05E9\u05DC\u05D5\u05DD", // U+2067 left open, right-to-left
    "abc\u2069\u2069\u202B",         // stray closers, then an embedding
    "\u202C\u202D\u202Ex",           // a stray U+202C, then two overrides
    "x\u2029\u202Eabc",              // a paragraph separator, then an override
    "x\n\u202Eabc",                  // a line feed, then an override
    "x\xC2\x85\u202Eabc",            // U+0085, then an override
    "\u05D0\u05D1\u05D2",            // plain right-to-left text
};

struct Composed {
    std::string name;
    std::string text;
    std::vector<std::string> own; // our own pieces, in order
};

// A scope of two projects; the second one's name is the hostile text.
ProjectScope scopeWith(const std::string& hostile) {
    ProjectScope scope;
    scope.reviewed = {"group/app", "group/" + hostile};
    scope.defaultPath = "group/app";
    return scope;
}

std::vector<Composed> popoverTexts(const std::string& hostile) {
    const ProjectScope scope = scopeWith(hostile);
    const std::string project = "group/" + hostile;
    std::vector<Composed> texts;

    DryRunReport report;
    DryRunReport::Decision decision;
    decision.project = project;
    decision.iid = 7;
    decision.author = hostile;
    decision.title = hostile;
    decision.action = "go";
    decision.reason = "eligible";
    report.decisions = {decision};
    DryRunReport::Failure ofRequest;
    ofRequest.project = project;
    ofRequest.iid = 12;
    ofRequest.message = hostile;
    DryRunReport::Failure ofProject;
    ofProject.project = project;
    ofProject.message = hostile;
    report.errors = {ofRequest, ofProject};

    BotState state;
    BotState::InProgressJob job;
    job.iid = 9;
    job.project = project;
    job.trigger = "tick";
    state.inProgress = {job};
    ManualReviews reviews;
    ManualReview ended;
    ended.iid = 9;
    ended.project = project;
    ended.summary = "hotovo";
    reviews.all = {ended};
    const ManualStart::Gate gate = ManualStart::Gate::make(state, reviews, 5, false, scope);
    const NewestQueue queue = std::make_pair(&report, false);
    const std::vector<RunRecord> runs;
    const std::optional<StatusReport> statusReport;
    const std::optional<std::string> chosen = project;

    const ReviewPlan review = ReviewPlan::make({gate, queue, runs, statusReport, reviews, "9", chosen});
    if (!review.openMenu.items.empty())
        texts.push_back(
            {"review-menu item", review.openMenu.items[0].label, {"!7  ", " · ", " · čeká na review"}});
    if (review.blocked) texts.push_back({"blocked start", *review.blocked, {"!9 už běží."}});
    if (!review.outcomes.empty())
        texts.push_back({"ended review", review.outcomes[0].heading, {"Review ", "!9 skončilo"}});

    const std::optional<std::string> none;
    const MRSearch search;
    const Calendar calendar("UTC");
    const auto& jobs = state.inProgress;
    const QueuePlan shown =
        QueuePlan::make({queue, jobs, runs, scope, search, false, none, none, 0, Date{}, calendar});
    if (shown.failures.size() == 2) {
        texts.push_back({"failure of a merge request", shown.failures[0].text, {"!12 chyba: "}});
        texts.push_back({"failure of a project", shown.failures[1].text, {" chyba: "}});
    }

    MRRowPlan row;
    row.author = hostile;
    row.detail = "pass1 · 3 min";
    texts.push_back({"row author line", row.authorLine(), {" · pass1 · 3 min"}});
    return texts;
}

std::vector<Composed> detailTexts(const std::string& hostile) {
    DetailInputs in;
    in.scope = scopeWith(hostile);
    in.blocker = ManualStart::Blocker::running();
    MergeRequestDetail data;
    data.mr.project = "group/" + hostile;
    data.mr.iid = 42;
    data.mr.title = hostile;
    data.mr.author = hostile;
    const DetailHeaderPlan header = planHeader(in, data, nullptr, false);
    return {{"detail author and project", header.authorLine, {" · "}},
            {"detail review help", header.reviewHelp, {"!42 už běží."}}};
}

std::vector<Composed> onboardingTexts(const std::string& hostile) {
    CheckResult accounts;
    accounts.id = "accounts";
    accounts.outcome.state = CheckResult::State::failed;
    accounts.outcome.action = CheckResult::Action::openGitlabTokenPage();
    AccountsReport::Login login;
    login.forge = "gitlab";
    login.host = hostile;
    login.username = hostile;
    accounts.outcome.logins = {login};
    OnboardingFacts facts;
    facts.checks = {accounts};
    const OnboardingPlan plan = planOnboarding(facts, {});
    if (plan.rows.empty() || plan.rows[0].logins.empty()) return {};
    return {{"found login", plan.rows[0].logins[0].text, {" · "}}};
}

TEST(OutsideTextInComposedTexts, OurOwnPartsKeepTheirOrder) {
    for (const std::string& hostile : hostileTexts) {
        std::vector<Composed> texts = popoverTexts(hostile);
        const auto detail = detailTexts(hostile);
        const auto onboarding = onboardingTexts(hostile);
        texts.insert(texts.end(), detail.begin(), detail.end());
        texts.insert(texts.end(), onboarding.begin(), onboarding.end());
        std::string names;
        for (const Composed& composed : texts) names += composed.name + "; ";
        EXPECT_EQ(texts.size(), 9u) << hostile << ": " << names;
        for (const Composed& composed : texts)
            EXPECT_EQ(ownTextOutOfOrder(composed.text, composed.own), "")
                << composed.name << " with " << hostile << ": " << composed.text;
    }
}

} // namespace
} // namespace tessaline
