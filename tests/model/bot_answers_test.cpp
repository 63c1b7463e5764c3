// The stand-in bot's answers and files read by the application's own readers:
// the one log of every review, every way a run ends, the refusal of a
// re-review, each project's own addresses, one list of projects in every
// answer, each provider's own models, and the shapes its scenario switches on.
#include "detail_fixture.h"

#include "control/bot_cli.h"
#include "core/jira_token.h"
#include "core/labels_refusals.h"
#include "core/labels_run_error.h"
#include "core/log_record.h"
#include "core/merge_request_detail.h"
#include "core/publish_outcome.h"
#include "core/usage_ledger.h"
#include "model/file_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace tessaline {
namespace {

using testing::await;
using testing::DetailTest;
using testing::waitUntil;
using testing::writeFile;

using Strings = std::vector<std::string>;

// The helpers read through model_, so a test has to call makeDetailModel() before it uses any of
// them. Runs made with runBot() or cli() happen outside the model, which is why tests call
// reload() before they look at its runs, notices or state.
class BotAnswers : public DetailTest {
protected:
    // Asks the bot directly in the model's environment, so a test can check the parsed answer
    // itself and not what the model made of it.
    BotCLI cli() const { return BotCLI(model_->environment()); }

    // The newest run of a merge request as the detail window reads it.
    std::optional<MergeRequestRun> newestRun(std::int64_t iid, std::optional<std::string> project = std::nullopt) {
        // Opening the detail only starts the load, so the data is read after waitIdle(). A missing
        // detail, missing data and an empty list of runs all give nullopt; otherwise the first run
        // is copied out and outlives the next openDetail().
        model_->openDetail(iid, std::move(project), false);
        waitIdle();
        if (!model_->detail() || !model_->detail()->data || model_->detail()->data->runs.empty()) return std::nullopt;
        return model_->detail()->data->runs.front();
    }

    // Matches the number alone, whatever the project, and returns the first hit or null. The
    // pointer leads into the model's own list, so fetch it again after a reload.
    const RunRecord* runOf(std::int64_t iid) const {
        for (const auto& run : model_->runs())
            if (run.iid == iid) return &run;
        return nullptr;
    }

    // Waits for the manual review of the number to end; its summary.
    std::optional<std::string> summaryOf(std::int64_t iid) {
        // A review counts as ended once it has a summary. Like runOf, this goes by the number
        // alone.
        const auto ended = [&]() -> const ManualReview* {
            for (const auto& review : model_->reviews().all)
                if (review.iid == iid && review.summary) return &review;
            return nullptr;
        };
        // A gtest ASSERT cannot be used in a function that returns a value. After a timeout the
        // lookup below finds nothing and the caller gets nullopt.
        EXPECT_TRUE(waitUntil([&] { return ended() != nullptr; }));
        // Looked up afresh, since the list may have changed while the wait was running.
        const ManualReview* review = ended();
        return review ? review->summary : std::nullopt;
    }

    // A log that cannot be read gives an empty string, in which no search finds anything.
    std::string log() const { return fileText(model_->environment().logFile).value_or(""); }
};

// Keeps the order and any repeats, so a comparison checks the sequence of the messages as well as
// their presence.
Strings messages(const std::vector<LogRecord>& records) {
    Strings out;
    for (const auto& record : records) out.push_back(record.msg);
    return out;
}

TEST_F(BotAnswers, TheLogHoldsTheLinesOfReviewsStartedByTheAppAndByTicks) {
    // Both requests have the number 42 and differ only in their project, so a reader that goes by
    // the number alone would mix up their runs and log lines.
    scenario(R"({"reviewSeconds":0.3,"mergeRequests":[{"iid":42,"title":"Ruční"},)"
             R"({"iid":42,"project":"loomfield/other","title":"Z ticku"}]})");
    reviewTwoProjects();
    makeDetailModel();
    settle();
    model_->startReview(42, std::nullopt, false);
    // The manual review has to be over before the tick starts, because the tick's choice depends
    // on it.
    ASSERT_TRUE(summaryOf(42));
    // The default project's !42 is reviewed now, so the tick takes the other one.
    runBot({"tick"});

    const std::string text = log();
    EXPECT_NE(text.find(R"("iid":42,"project":"loomfield/other")"), std::string::npos) << "the compact form";
    EXPECT_EQ(text.find(R"("iid": 42)"), std::string::npos);
    // The tick ran outside the model, which has to read the files again to know of its run.
    model_->reload();
    struct Case {
        std::optional<std::string> project;
        const char* trigger;
    };
    // No project stands for the default one, whose review the app started; the tick took the
    // other.
    for (const Case& c : {Case{std::nullopt, "manual"}, Case{"loomfield/other", "tick"}}) {
        SCOPED_TRACE(c.trigger);
        const auto run = newestRun(42, c.project);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->trigger, std::optional<std::string>(c.trigger));
        const auto records = await(model_->runLog(*run));
        // Exactly four messages: if the lines of the other !42 were mixed in, there would be
        // eight.
        EXPECT_EQ(messages(records), (Strings{"review start", "pass1 start", "pass2 start", "review done"}));
        for (const auto& record : records) EXPECT_EQ(record.iid, std::optional<std::int64_t>(42));
    }
}

TEST_F(BotAnswers, EveryWayARunEndsIsReadAndTheFailuresAreProblems) {
    // Requests 1, 4 and 5 give no error text, so the table below expects the bot's own for them.
    // Request 10 gives no outcome either and is expected to end as "shadow".
    scenario(R"({"reviewSeconds":0,"mergeRequests":[)"
             R"({"iid":1,"outcome":"failed"},)"
             R"({"iid":2,"outcome":"failed","error":"pass2 failed: You have hit your usage limit"},)"
             R"({"iid":3,"outcome":"failed","error":"approve failed: 403 Forbidden"},)"
             R"({"iid":4,"outcome":"publish_failed"},)"
             R"({"iid":5,"outcome":"needs_attention"},)"
             R"({"iid":6,"outcome":"superseded"},)"
             R"({"iid":7,"outcome":"head_moved"},)"
             R"({"iid":8,"outcome":"rebased"},)"
             R"({"iid":9,"outcome":"posted","ticket":"LOOM-9"},)"
             R"({"iid":10}]})");
    // The real clock: the problems of the week and the log's recent errors
    // are counted back from now.
    now_ = tessaline::now();
    makeDetailModel();
    settle();
    for (int iid = 1; iid <= 10; ++iid) runBot({"review", std::to_string(iid)});
    // Taken again because the ten runs ended after the first reading of the clock.
    now_ = tessaline::now();
    model_->reload();
    ASSERT_EQ(model_->runs().size(), 10u);

    // The last two fields are separate questions: a run can be a problem and still have reached a
    // verdict.
    struct Case {
        std::int64_t iid;
        const char* outcome;
        std::optional<std::string> error;
        bool problem;
        bool withoutVerdict;
    };
    // Requests 1 to 3 all end as "failed", but only an error from pass 1 or pass 2 means there is
    // no verdict; in 3 the approval failed after it. Requests 6 and 7 carry an error text and are
    // still no problem.
    const std::vector<Case> cases{
        {1, "failed", "pass1 failed: Timed out after 1800 seconds", true, true},
        {2, "failed", "pass2 failed: You have hit your usage limit", true, true},
        {3, "failed", "approve failed: 403 Forbidden", true, false},
        {4, "publish_failed", "publish failed: 502 Bad Gateway", true, false},
        {5, "needs_attention", "validation: diacritics, length", true, false},
        {6, "superseded", "superseded-approvals", false, false},
        {7, "head_moved", "head-moved", false, false},
        {8, "rebased", std::nullopt, false, false},
        {9, "posted", std::nullopt, false, false},
        {10, "shadow", std::nullopt, false, false},
    };
    std::set<std::int64_t> expectedProblems;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iid);
        const RunRecord* run = runOf(c.iid);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->outcome, c.outcome);
        EXPECT_EQ(run->isProblem(), c.problem);
        EXPECT_EQ(run->failedWithoutVerdict(), c.withoutVerdict);
        // Compared with the label made from the raw error, so the test checks that the text goes
        // through Labels::runError without fixing its wording.
        EXPECT_EQ(run->shownError(), c.error ? std::optional<std::string>(Labels::runError(*c.error)) : std::nullopt);
        if (c.problem) expectedProblems.insert(c.iid);
    }
    EXPECT_EQ(runOf(8)->kind, std::optional<SharedText>("rebased"));
    EXPECT_EQ(runOf(9)->ticket, std::optional<SharedText>("LOOM-9"));
    EXPECT_FALSE(runOf(1)->pass2) << "pass 1 failed, pass 2 never ran";

    // The model's own list has to agree with isProblem() on each run: here the numbers 1 to 5.
    // Sets are compared, so the order of the list does not matter.
    std::set<std::int64_t> problems;
    for (const auto& run : model_->reviewProblems()) problems.insert(run.iid);
    EXPECT_EQ(problems, expectedProblems);

    // Both forms of the bot's error lines are read, and the newest shows in
    // the status.
    std::set<std::string> errors;
    for (const auto& record : model_->recentErrors())
        if (record.errorMessage) errors.insert(*record.errorMessage);
    EXPECT_TRUE(errors.count("Timed out after 1800 seconds")) << "the \"err\" form";
    EXPECT_TRUE(errors.count("You have hit your usage limit")) << "the {\"error\":{\"message\"}} form";
    // Has to hold before back() is called below, which is undefined on an empty list. The newest
    // error is the last one.
    ASSERT_FALSE(model_->recentErrors().empty());
    EXPECT_EQ(model_->status(), BotStatus::error(model_->recentErrors().back().summary()));
}

TEST_F(BotAnswers, AReReviewOfAMergedOrClosedRequestIsRefusedAsNotWaiting) {
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":44,"state":"merged"},{"iid":45,"state":"closed"}]})");
    makeDetailModel();
    settle();
    struct Case {
        std::int64_t iid;
        const char* reason;
    };
    for (const Case& c : {Case{44, "merged"}, Case{45, "closed"}}) {
        SCOPED_TRACE(c.reason);
        // The last argument asks for a re-review. The refusal reaches the model as the summary of
        // that manual review, so summaryOf can wait for it like for any other.
        model_->startReview(c.iid, std::nullopt, true);
        EXPECT_EQ(summaryOf(c.iid), std::optional<std::string>(Labels::rereviewRefused("!" + std::to_string(c.iid), c.reason)));
    }
}

TEST_F(BotAnswers, EveryProjectsRequestsHaveTheirOwnAddress) {
    // Three projects on two accounts: two on GitLab and one on GitHub, so that both forms of
    // address occur.
    writeFile(configDir() + "/config.json",
              R"({"gitlab":{"host":"gitlab.com","projectPath":"loomfield/loomfield"},)"
              R"("accounts":[{"id":"gl","forge":"gitlab","host":"gitlab.com","tokenSource":"glab"},)"
              R"({"id":"gh","forge":"github","host":"github.com","tokenSource":"gh"}],)"
              R"("projects":[{"path":"loomfield/loomfield","account":"gl"},{"path":"loomfield/other","account":"gl"},)"
              R"({"path":"acme/web","account":"gh"}]})");
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":7,"project":"loomfield/other"},)"
             R"({"iid":8,"project":"github.com/acme/web"},{"iid":9}]})");
    makeDetailModel();
    settle();
    struct Case {
        std::int64_t iid;
        std::optional<std::string> project;
        std::string webUrl;
    };
    // The GitLab projects go by their bare path and the GitHub one has its host in front. The form
    // of the address follows the forge: "/-/merge_requests/7" on GitLab, "/pull/8" on GitHub.
    const std::vector<Case> cases{
        {7, "loomfield/other", "https://gitlab.com/loomfield/other/-/merge_requests/7"},
        {8, "github.com/acme/web", "https://github.com/acme/web/pull/8"},
        {9, std::nullopt, "https://gitlab.com/loomfield/loomfield/-/merge_requests/9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webUrl);
        Strings arguments{"review", std::to_string(c.iid)};
        // Request 9 is run without --project, which leaves the choice of the default project to
        // the bot.
        if (c.project) arguments.insert(arguments.end(), {"--project", *c.project});
        runBot(arguments);
        const auto run = newestRun(c.iid, c.project);
        ASSERT_TRUE(run);
        EXPECT_EQ(model_->detail()->data->mr.webUrl, std::optional<std::string>(c.webUrl));
        // The detail could work out the address by itself, so the stored run record is checked
        // too. This is a plain text search and relies on there being no space after the colon.
        const std::string runs = fileText(statePath("runs.jsonl")).value_or("");
        EXPECT_NE(runs.find(R"("webUrl":")" + c.webUrl + "\""), std::string::npos) << "the run record";
    }
}

TEST_F(BotAnswers, EveryAnswerNamesTheSameProjects) {
    reviewTwoProjects();
    // The scenario adds a project the configuration does not list.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":1},{"iid":2,"project":"loomfield/extra"}]})");
    makeDetailModel();
    settle();
    // The order counts: the two configured projects come first and the one known only from the
    // scenario is last. The status, the dry run and the list of choices are each compared with
    // this same list.
    const Strings keys{"loomfield/loomfield", "loomfield/other", "loomfield/extra"};
    ASSERT_TRUE(model_->report());
    EXPECT_EQ(model_->report()->reviewedProjectKeys(), keys) << "status";

    await(model_->fetchQueue(true));
    ASSERT_TRUE(model_->queue());
    Strings queued;
    for (const auto& check : model_->queue()->projects) queued.push_back(check.project);
    EXPECT_EQ(queued, keys) << "the dry run";
    const auto& decisions = model_->queue()->decisions;
    // The added project has to be named in the decision on its request as well, not only in the
    // list of projects.
    EXPECT_TRUE(std::any_of(decisions.begin(), decisions.end(), [](const auto& d) {
        return d.iid == 2 && d.project == std::optional<std::string>("loomfield/extra");
    }));

    const ProjectChoices choices = await(model_->loadProjectChoices(true));
    Strings watched;
    for (const auto& choice : choices.watched()) watched.push_back(choice.key);
    EXPECT_EQ(watched, keys) << "projects";
}

TEST_F(BotAnswers, ACodexBotNamesCodexModelsInItsPasses) {
    // Written before the model is made and the bot runs, so both start with Codex as the provider.
    writeFile(configDir() + "/config.json", R"({"provider":"codex"})");
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42}]})");
    makeDetailModel();
    settle();
    runBot({"review", "42"});
    model_->reload();
    ASSERT_EQ(model_->runs().size(), 1u);
    const RunRecord& run = model_->runs().front();
    // Both passes are optional, so they are checked before they are read through below.
    ASSERT_TRUE(run.pass1 && run.pass2);
    EXPECT_EQ(run.pass1->model, std::optional<SharedText>("sol"));
    EXPECT_EQ(run.pass1->resolvedModel, std::optional<SharedText>("sol"));
    EXPECT_EQ(run.pass2->model, std::optional<SharedText>("sol"));
    const std::string text = log();
    EXPECT_NE(text.find(R"("pass":1,"model":"sol")"), std::string::npos);
    // No Claude model may appear anywhere in the log, not just in the line of pass 1 found above.
    EXPECT_EQ(text.find("sonnet"), std::string::npos);
}

// ---- Shapes that only a scenario switches on ----

TEST_F(BotAnswers, StatusSwitchesGiveATicketTeamCodexUsageAndOddWindows) {
    scenario(R"({"ticketTeam":"LOOM","usage":{"providers":["codex"],"otherWindow":true,"unreadableWindow":true}})");
    makeDetailModel();
    settle();
    const StatusReport report = await(cli().status());
    ASSERT_EQ(report.reviewedProjects.size(), 1u);
    EXPECT_EQ(report.reviewedProjects[0].ticketTeam, std::optional<std::string>("LOOM"));
    // The team can be read in two ways, as the plain field and through reportedTickets(), and both
    // have to give the same one.
    ASSERT_TRUE(report.reviewedProjects[0].reportedTickets());
    EXPECT_EQ(report.reviewedProjects[0].reportedTickets()->team, std::optional<std::string>("LOOM"));
    ASSERT_TRUE(report.usageByProvider.count(Provider::codex));
    const ProviderUsage& claude = report.usageByProvider.at(Provider::claude);
    // The unreadable window is dropped; the other one is kept.
    ASSERT_EQ(claude.windows.size(), 3u);
    // The window of an unknown kind comes after the two usual ones. Its length is kept as
    // reported: 1440 minutes, which is 24 hours.
    EXPECT_EQ(claude.windows[2].kind, ProviderUsage::Window::Kind::other);
    EXPECT_EQ(claude.windows[2].durationMins, std::optional<std::int64_t>(1440));
}

TEST_F(BotAnswers, QueueSwitchesGiveErrorsAndProjectChecks) {
    reviewTwoProjects();
    // Errors come from two places: queueError belongs to one request, while the entry under
    // "queue" belongs to a whole project.
    scenario(R"({"mergeRequests":[{"iid":1},{"iid":2,"project":"loomfield/other","queueError":"pipeline unreadable"}],)"
             R"("queue":{"errors":[{"project":"loomfield/other","message":"fetch failed"}],)"
             R"("projects":{"loomfield/other":{"error":"403 Forbidden","missingBranches":["release"],)"
             R"("fetchError":"timeout"}}}})");
    makeDetailModel();
    settle();
    const DryRunReport queue = await(cli().dryRun());
    ASSERT_EQ(queue.errors.size(), 2u);
    // The error of a request carries its number and title, and the scenario gives no title, so "MR
    // 2" is expected. The project's error below has neither and comes second.
    EXPECT_EQ(queue.errors[0], (DryRunReport::Failure{"loomfield/other", 2, "MR 2", "pipeline unreadable"}));
    EXPECT_EQ(queue.errors[1], (DryRunReport::Failure{"loomfield/other", std::nullopt, std::nullopt, "fetch failed"}));
    ASSERT_EQ(queue.projects.size(), 2u);
    EXPECT_EQ(queue.projects[1].error, std::optional<std::string>("403 Forbidden"));
    EXPECT_EQ(queue.projects[1].missingBranches, std::optional<Strings>(Strings{"release"}));
    EXPECT_EQ(queue.projects[1].fetchError, std::optional<std::string>("timeout"));
    // The checks were set for the second project alone, so the first must not pick up its error.
    EXPECT_FALSE(queue.projects[0].error);
}

TEST_F(BotAnswers, ProviderProjectAndAccountSwitches) {
    // "work" and "home" are two accounts on the same GitLab host, so either could serve the
    // project; "bb" belongs to another forge.
    writeFile(configDir() + "/config.json",
              R"({"accounts":[{"id":"work","forge":"gitlab","host":"gitlab.com","tokenSource":"glab"},)"
              R"({"id":"home","forge":"gitlab","host":"gitlab.com","tokenSource":"glab"},)"
              R"({"id":"bb","forge":"bitbucket","host":"bitbucket.org","user":"jana@example.com"}],)"
              R"("projects":[{"path":"loomfield/loomfield","account":"work"}]})");
    // The null for loggedIn is deliberate: it has to be read as an unknown answer and not as
    // false, unlike hostOk, which is a plain false.
    scenario(R"({"providerStatus":{"codex":{"hostOk":false,"hostPath":"/opt/codex/host",)"
             R"("hostHint":"approve it with `codex host approve`","loggedIn":null}},)"
             R"("localProjects":["loomfield/loomfield"],"accounts":{"work":{"expiresInDays":5}}})");
    std::filesystem::create_directories(configDir() + "/tokens");
    writeFile(configDir() + "/tokens/bb", "ATATT-made-without-scopes\n");
    makeDetailModel();
    settle();

    const ProviderStatusReport providers = await(cli().providerStatus());
    EXPECT_EQ(providers.codex.hostOk, std::optional<bool>(false));
    EXPECT_EQ(providers.codex.hostPath, std::optional<std::string>("/opt/codex/host"));
    EXPECT_EQ(providers.codex.hostHint, std::optional<std::string>("approve it with `codex host approve`"));
    EXPECT_FALSE(providers.codex.loggedIn) << "not determined";

    const ProjectChoices choices = await(cli().projects());
    ASSERT_FALSE(choices.projects.empty());
    EXPECT_EQ(choices.projects[0].key, "loomfield/loomfield");
    EXPECT_TRUE(choices.projects[0].local);
    // Both GitLab accounts are offered, the one in use included, in the order of the
    // configuration.
    EXPECT_EQ(choices.projects[0].alternatives, (Strings{"work", "home"}));

    const AccountsReport accounts = await(cli().accounts());
    ASSERT_EQ(accounts.accounts.size(), 3u);
    ASSERT_TRUE(accounts.accounts[0].expiresAt);
    // The token expires in 5 days. Asking for more than 4 leaves a day's margin for the time the
    // test takes and for rounding.
    EXPECT_GT(*accounts.accounts[0].expiresAt, tessaline::now() + std::chrono::hours(24 * 4));
    EXPECT_TRUE(accounts.accounts[0].expiryNote(tessaline::now()));
    // The accounts come in the order of the configuration, so index 2 is "bb", whose token was
    // written to the file named after its id.
    EXPECT_FALSE(accounts.accounts[2].ok);
    EXPECT_NE(accounts.accounts[2].problem.value_or("").find("has no Bitbucket scopes"), std::string::npos);
}

TEST_F(BotAnswers, PublishSwitchesGiveTheApproveErrorAndEveryRefusal) {
    std::string requests;
    // Apart from "approve-error", each switch is also the exact reason the refusal has to give, so
    // the loop compares the two directly.
    const std::vector<std::pair<int, std::string>> switches{
        {1, "approve-error"},         {2, "in-progress"},        {3, "head-moved"},        {4, "self-approved"},
        {5, "superseded-approvals"}, {6, "superseded-reviews"}, {7, "publish-failed"},
    };
    // Joins one object per pair with commas and puts none before the first:
    // {"iid":1,"publish":"approve-error"},{"iid":2,"publish":"in-progress"} and so on.
    for (const auto& [iid, publish] : switches)
        requests += (requests.empty() ? "" : ",") + std::string(R"({"iid":)") + std::to_string(iid) +
                    R"(,"publish":")" + publish + R"("})";
    scenario(R"({"reviewSeconds":0,"mergeRequests":[)" + requests + "]}");
    makeDetailModel();
    settle();
    for (const auto& [iid, publish] : switches) {
        SCOPED_TRACE(publish);
        runBot({"review", std::to_string(iid)});
        const PublishOutcome outcome = await(cli().publish(iid, std::nullopt));
        if (publish == "approve-error") {
            // A failed approval is not a refusal: the review was posted, so the outcome is Posted
            // with approved false and the 403 beside it.
            const auto* posted = std::get_if<PublishOutcome::Posted>(&outcome.value);
            ASSERT_TRUE(posted);
            EXPECT_FALSE(posted->approved);
            ASSERT_TRUE(posted->approveError);
            EXPECT_EQ(posted->approveError->status, std::optional<std::int64_t>(403));
            continue;
        }
        const auto* refused = std::get_if<PublishOutcome::Refused>(&outcome.value);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, publish);
        // The reason is kept as text, so this also checks that PublishReason knows each of them. A
        // new reason in the bot needs a value there too.
        EXPECT_TRUE(fromRaw<PublishReason>(refused->reason));
    }
    EXPECT_NE(log().find(R"("msg":"publish refused","iid":7)"), std::string::npos);
}

TEST_F(BotAnswers, DetailSwitchesGiveARefreshErrorAWithheldApproveAPreviousHeadAndAWarning) {
    // With pushes this frequent, the head has moved between the two reviews below, which is what
    // gives the re-review a previous head that differs from its own.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42,"pushEverySeconds":0.001,)"
             R"("refreshError":"GitLab answered 503","approveWithheld":true,"warning":"the diff was cut at 30 files"}]})");
    makeDetailModel();
    settle();
    runBot({"review", "42"});
    runBot({"review", "42", "--rereview"});
    // Runs the command itself and parses its output, so that the refresh is asked for explicitly.
    // A failed refresh still has to give a readable detail with both runs.
    const ProcessResult answer = await(cli().run({"mr", "42", "--json", "--refresh"}, 60));
    const MergeRequestDetail detail = MergeRequestDetail::parse(answer.stdout);
    EXPECT_FALSE(detail.mr.refreshed);
    EXPECT_EQ(detail.mr.refreshError, std::optional<std::string>("GitLab answered 503"));
    ASSERT_EQ(detail.runs.size(), 2u);
    // The newest run comes first, so index 0 is the re-review and index 1 the first review.
    const MergeRequestRun& rereview = detail.runs[0];
    EXPECT_EQ(rereview.record.kind, std::optional<SharedText>("rereview"));
    EXPECT_EQ(rereview.previousHead, std::optional<std::string>(detail.runs[1].record.headSha->str()));
    // Guards the check above: if both runs had the same head, it would pass even for a run that
    // reported its own.
    EXPECT_NE(rereview.previousHead, std::optional<std::string>(rereview.record.headSha->str()));
    EXPECT_TRUE(rereview.approveWithheld);
    EXPECT_EQ(rereview.warning, std::optional<std::string>("the diff was cut at 30 files"));
}

TEST_F(BotAnswers, TicketTokenAndHumanReviewSwitches) {
    makeDetailModel();
    settle();
    const JiraTokenRequest request{"acme.atlassian.net", "jana@example.com", "LOOM"};
    // No scenario is set yet: the bot turns this token down by itself, and the refusal arrives as
    // a result with a problem text, not as an exception.
    const JiraTokenResult revoked = await(cli().storeJiraToken(request, "revoked-123"));
    EXPECT_FALSE(revoked.ok);
    EXPECT_TRUE(revoked.problem);

    // Makes the command repeat what it was given. The token is part of that input, so the problem
    // text, which may be shown to the user, must come back without it.
    scenario(R"({"commands":{"tickets token":{"echoInput":true}}})");
    const JiraTokenResult echoed = await(cli().storeJiraToken(request, "secret-jira-token"));
    EXPECT_FALSE(echoed.ok);
    EXPECT_EQ(echoed.problem.value_or("").find("secret-jira-token"), std::string::npos) << *echoed.problem;

    // The key in the form that names the default project.
    scenario(R"({"humanReviewKeys":"path"})");
    await(cli().humanReviewDone(42, std::nullopt));
    // The mark was set through the command and not the model, so the state has to be read again.
    // The call named no project, yet the key holds the default project's path.
    model_->reload();
    ASSERT_TRUE(model_->state());
    EXPECT_TRUE(model_->state()->humanReviewDone.count("loomfield/loomfield!42"));
}

TEST_F(BotAnswers, TicksWriteNoticesTheUpdateNoticeAndEveryLedgerShape) {
    // The budget is low enough for a single review to exceed it, so the tick that follows has a
    // reason to hold back.
    writeFile(configDir() + "/config.json", R"({"daemon":{"weeklyBudgetUsd":0.1}})");
    // Request 3 is never reviewed by hand, so it is still waiting when the tick runs.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":1},{"iid":3}],)"
             R"("updateRequired":{"minimumVersion":"99.0.0","message":"Aktualizujte bota."},)"
             R"("usage":{"providers":["codex"],"gate":true,"resetTexts":true}})");
    makeDetailModel();
    settle();
    runBot({"review", "1"}); // spends over the weekly budget
    runBot({"tick"});
    model_->reload();
    ASSERT_TRUE(model_->weeklyBudgetNotice());
    EXPECT_EQ(model_->weeklyBudgetNotice()->reason, "weekly-budget");
    ASSERT_TRUE(model_->state());
    ASSERT_TRUE(model_->state()->updateRequired);
    EXPECT_EQ(model_->state()->updateRequired->minimumVersion, "99.0.0");
    // The budget notice and the required update are both present at this point, and the status
    // shows the update.
    EXPECT_TRUE(std::holds_alternative<BotStatus::UpdateRequired>(model_->status().value));

    const std::string ledger = fileText(statePath("usage.jsonl")).value_or("");
    // Both providers write to the same ledger, and each call picks out the lines of one of them.
    const auto claude = UsageLedger::entries(ledger, Provider::claude);
    const auto codex = UsageLedger::entries(ledger, Provider::codex);
    ASSERT_FALSE(claude.empty());
    ASSERT_FALSE(codex.empty()) << "Codex lines";
    EXPECT_EQ(claude.front().label, "gate");
    EXPECT_FALSE(claude.front().batch());
    ASSERT_TRUE(claude.front().after);
    EXPECT_TRUE(claude.front().after->fiveHourResetsAt.value_or("").ends_with("(UTC)")) << "a reset text";
    EXPECT_TRUE(model_->usageByProvider().count(Provider::codex));
    ASSERT_TRUE(model_->usageByProvider().count(Provider::claude));
    // The ledger holds the reset as a text ending in "(UTC)"; here the model must have turned it
    // into a time.
    EXPECT_TRUE(model_->usageByProvider().at(Provider::claude).windows.front().resetsAt) << "the text read";

    // A window over its cap holds the tick with a limit notice.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":2}],"usage":{"fiveHourPct":95}})");
    // Removes the weekly budget, so that the window at 95 percent is the only thing left to stop
    // the next tick.
    writeFile(configDir() + "/config.json", R"({})");
    runBot({"tick"});
    model_->reload();
    ASSERT_TRUE(model_->limitNotice());
    EXPECT_EQ(model_->limitNotice()->reason, "five-hour-limit");
    // The earlier budget notice must not outlive its cause: the new tick leaves only the limit
    // notice.
    EXPECT_FALSE(model_->weeklyBudgetNotice());
    EXPECT_EQ(log().find(R"("msg":"review start","iid":2)"), std::string::npos) << "no review over the cap";
}

} // namespace
} // namespace tessaline
