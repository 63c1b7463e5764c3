// Sending an archived shadow review from the detail window, opening the shown
// merge request in the browser and reading one run's log, over the real
// stand-in bot.
#include "detail_fixture.h"

#include "control/bot_cli.h"
#include "core/date.h"
#include "core/run_log.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::DetailTest;
using testing::spin;
using testing::waitUntil;
using testing::writeFile;

using Calls = std::vector<std::vector<std::string>>;
using Tone = PublishNotice::Tone;

// Exercises the detail window's actions through the model over a scripted bot: sending a stored
// shadow review, opening the merge request's page and reading one run's log. A test builds the
// model, settles it, and mostly calls reviewAndOpen() so that a real run is on show.
// publishShownRun() only starts the sending; after waitIdle() the outcome is in the detail's
// publishNotice and in the bot's recorded calls. scenario() changes the bot's later answers, so it
// must precede the action it is meant for.
class Publish : public DetailTest {
protected:
    // Reviews the merge request with the bot (a shadow run), then shows it.
    void reviewAndOpen(std::int64_t iid) {
        runBot({"review", std::to_string(iid)});
        // The run was made by the bot behind the model's back, so the model loads its state again
        // before the detail opens.
        model_->reload();
        model_->openDetail(iid, std::nullopt, true);
        waitIdle();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(model_->detail()->data);
        ASSERT_FALSE(model_->detail()->data->runs.empty());
    }
    // Refers into the model's current state, which a reload or a new banner replaces. Tests that
    // need the run for longer copy it into a MergeRequestRun.
    const MergeRequestRun& shownRun() const { return model_->detail()->data->runs.front(); }
};

TEST_F(Publish, APublishThatPostsShowsItsBanner) {
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    const MergeRequestRun run = shownRun();
    ASSERT_TRUE(run.publishable);

    const auto offer = model_->publishOffer(run);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->title, "Odeslat do GitLabu");
    EXPECT_EQ(offer->help,
              "Pošle archivovaný komentář tohoto shadow review do GitLabu, bez nového review a bez "
              "nákladů (model se nevolá).");
    // An empty block means the button can be pressed; otherwise it gives the reason why not.
    EXPECT_FALSE(offer->block);
    const auto confirmation = model_->publishConfirmation(run);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, "Odeslat review do GitLabu?");
    EXPECT_FALSE(model_->detailPublishing());

    // Returns while the command is still running. The checks up to waitIdle() let no event loop
    // turn pass, so they see the state in between.
    model_->publishShownRun(run.id);
    // While it runs, every run of the merge request shows the block, and a
    // second confirmation sends nothing.
    EXPECT_EQ(model_->publishingKeys(), (std::set<std::string>{"loomfield/loomfield!101"}));
    EXPECT_TRUE(model_->detailPublishing());
    const auto busy = model_->publishOffer(run);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->title, "Odesílám…");
    EXPECT_EQ(busy->help, "Odesílání právě běží.");
    EXPECT_EQ(busy->block, PublishOffer::Block::publishing);
    // The single recorded call checked below shows that this second confirmation sent nothing.
    model_->publishShownRun(run.id);

    waitIdle();
    EXPECT_EQ(callsOf("publish"), (Calls{{"publish", "101", "--json"}}));
    EXPECT_TRUE(model_->publishingKeys().empty());
    ASSERT_TRUE(model_->detail()->publishNotice);
    EXPECT_EQ(*model_->detail()->publishNotice,
              (PublishNotice{run.id, Tone::good, "Odesláno do GitLabu: komentář je v MR, approve odeslán.",
                             std::nullopt, true}));
    // The window read the merge request again: the run is sent.
    ASSERT_TRUE(model_->detail()->data);
    // shownRun() now gives the run as read after the sending, while the local copy still says
    // publishable.
    EXPECT_FALSE(shownRun().publishable);
    EXPECT_TRUE(shownRun().published);
    EXPECT_FALSE(model_->publishOffer(shownRun()));
    // The old copy is still marked publishable, so here it is the posted banner that withholds the
    // offer, not the flag.
    EXPECT_FALSE(model_->publishOffer(run)) << "the banner says it was posted";
}

TEST_F(Publish, ARefusalOfTheBotIsAWarning) {
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42,"title":"Export faktur","author":"jana"}]})");
    makeDetailModel();
    settle();
    reviewAndOpen(42);
    const MergeRequestRun run = shownRun();
    ASSERT_TRUE(model_->publishOffer(run));

    // Merged meanwhile: the bot refuses.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42,"title":"Export faktur","author":"jana",)"
             R"("state":"merged"}]})");
    // The model last saw the merge request open and lets the sending through; the refusal comes
    // from the bot, whose command did run.
    model_->publishShownRun(run.id);
    waitIdle();
    EXPECT_EQ(callsOf("publish"), (Calls{{"publish", "42", "--json"}}));
    ASSERT_TRUE(model_->detail()->publishNotice);
    EXPECT_EQ(
        *model_->detail()->publishNotice,
        (PublishNotice{run.id, Tone::warning, "MR je už sloučené, nic se neodeslalo.", std::nullopt, false}));
    // Not posted: the button stays offered while the run is publishable.
    EXPECT_TRUE(model_->publishOffer(shownRun()));
}

TEST_F(Publish, AnswersOfThePublishCommandBecomeBanners) {
    struct Case {
        const char* name;
        std::string script; // the "publish" entry of the scenario
        Tone tone;
        std::string text;
        std::optional<std::string> detail;
        bool posted;
    };
    // The first two answers exit with 1 but still carry JSON, so they are read as answers and not
    // as a failed command. The head "0123456789abcdef" is shown by its first nine characters,
    // 012345678. In the third case the comment was posted, so posted is true although the tone is
    // a warning, and the detail joins the status and message into "HTTP 403 · Forbidden".
    const std::vector<Case> cases{
        {"publish-failed",
         R"({"exit":1,"stdout":{"posted":false,"reason":"publish-failed","message":"HTTP 502 Bad Gateway"}})",
         Tone::bad,
         "Komentář se nepodařilo odeslat a nic se nezapsalo. Když šlo jen o výpadek forge, zkus to znovu "
         "později.",
         "HTTP 502 Bad Gateway", false},
        {"head moved",
         R"({"exit":1,"stdout":{"posted":false,"reason":"head-moved","headSha":"0123456789abcdef"}})",
         Tone::warning,
         "Head se od shadow review posunul (MR je teď na 012345678); starý komentář se neodesílá, zrecenzuj "
         "MR znovu.",
         std::nullopt, false},
        {"approve refused",
         R"({"stdout":{"posted":true,"noteId":7,"approved":false,"approveError":{"status":403,"message":"Forbidden"}}})",
         Tone::warning,
         "Odesláno do GitLabu: komentář je v MR, ale approve forge odmítl: účet bota approve dát nesmí, nebo "
         "už MR "
         "není otevřené.",
         "HTTP 403 · Forbidden", true},
        {"posted without approve", R"({"stdout":{"posted":true,"noteId":7,"approved":false}})", Tone::good,
         "Odesláno do GitLabu: komentář je v MR, approve se neposílal.", std::nullopt, true},
    };
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    const MergeRequestRun run = shownRun();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state of the merge request: no banner hides the button.
        model_->openDetail(102, std::nullopt, false);
        waitIdle();
        model_->openDetail(101, std::nullopt, false);
        waitIdle();
        // The run is a copy from before the loop. A banner from a posted round would still hide
        // its button, had the switch to 102 and back not dropped it.
        ASSERT_TRUE(model_->publishOffer(run));
        // The script is put into the scenario as it stands, so each case has to be a complete JSON
        // value.
        scenario(R"({"reviewSeconds":0,"commands":{"publish":)" + c.script + "}}");
        model_->publishShownRun(run.id);
        waitIdle();
        ASSERT_TRUE(model_->detail()->publishNotice);
        const PublishNotice notice = *model_->detail()->publishNotice;
        EXPECT_EQ(notice.runId, run.id);
        EXPECT_EQ(notice.tone, c.tone);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.detail, c.detail);
        EXPECT_EQ(notice.posted, c.posted);
        // Takes the scripted publish answer out again before the next round opens its details.
        scenario(R"({"reviewSeconds":0})");
    }
}

TEST_F(Publish, ACommandThatFailsIsTheFailureBanner) {
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    const MergeRequestRun run = shownRun();
    // Exit code 2 with nothing on standard output leaves no answer to read, so the banner must
    // come from the command's failure. An exit code of 1 with JSON, as in the table above, is a
    // different path.
    scenario(R"({"reviewSeconds":0,"commands":{"publish":{"exit":2,"stdout":"","stderr":"boom\n"}}})");
    model_->publishShownRun(run.id);
    waitIdle();
    ASSERT_TRUE(model_->detail()->publishNotice);
    const PublishNotice notice = *model_->detail()->publishNotice;
    EXPECT_EQ(notice.tone, Tone::bad);
    EXPECT_FALSE(notice.posted);
    // The reason is already part of the text, so there is no separate detail.
    EXPECT_FALSE(notice.detail);
    // The failure of the bot CLI, with the reader's reason after it.
    EXPECT_TRUE(notice.text.starts_with(
        "Odeslání se nepovedlo: tessaline publish 101 --json skončil s kódem 2: boom"))
        << notice.text;
    EXPECT_FALSE(model_->notice()) << "detail failures stay in the window";
}

TEST_F(Publish, AnotherTryWithTheIdOfTheShownStateKeepsItsRun) {
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    // A copy of the text, as the run it comes from will be replaced before the comparison at the
    // end.
    const std::string id = shownRun().id;
    scenario(R"({"reviewSeconds":0,"commands":{"publish":{"exit":2,"stdout":"","stderr":"boom\n"}}})");
    model_->publishShownRun(id);
    waitIdle();
    ASSERT_TRUE(model_->detail()->publishNotice);

    // The window passes the id of its run as the model holds it; clearing the
    // old banner replaces that state, and the id must still name the run.
    scenario(R"({"reviewSeconds":0})");
    model_->publishShownRun(shownRun().id);
    waitIdle();
    // The failed try and the repeated one each ran the command: a banner that tells of a failure
    // does not block another sending.
    EXPECT_EQ(callsOf("publish").size(), 2u);
    ASSERT_TRUE(model_->detail()->publishNotice);
    EXPECT_EQ(model_->detail()->publishNotice->runId, id);
    EXPECT_TRUE(model_->detail()->publishNotice->posted);
}

TEST_F(Publish, NothingIsSentForAnUnknownRunOrWhileAReviewRuns) {
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    const MergeRequestRun run = shownRun();
    // A banner from an earlier publish stays when nothing is sent.
    scenario(R"({"reviewSeconds":0,"commands":{"publish":{"exit":2,"stdout":"","stderr":"boom\n"}}})");
    model_->publishShownRun(run.id);
    waitIdle();
    ASSERT_TRUE(model_->detail()->publishNotice);
    // The whole banner is copied, so the comparisons below notice a change in any of its fields
    // and not just its absence.
    const auto banner = model_->detail()->publishNotice;

    // The run has to be looked up before the old banner is cleared; the other way round, an
    // unknown id would wipe it.
    model_->publishShownRun("no such run");
    EXPECT_EQ(model_->detail()->publishNotice, banner);
    EXPECT_TRUE(model_->publishingKeys().empty());

    // A review of the merge request started between the button and the confirmation.
    BotState state;
    BotState::InProgressJob job;
    job.iid = 101;
    state.inProgress.push_back(job);
    // Sets the state directly, so the model sees a running review without the bot having started
    // one.
    AppModelTestAccess{*model_}.setState(state);
    const auto offer = model_->publishOffer(run);
    // The offer stays while a review runs, but it is blocked and explains why. It does not vanish
    // as it does after a posted comment.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->block, PublishOffer::Block::reviewRunning);
    EXPECT_EQ(offer->help, "Na MR právě běží review; odeslat jde, až skončí.");
    // The block is checked again at sending time, because the button may have been pressed before
    // the review began.
    model_->publishShownRun(run.id);
    EXPECT_TRUE(model_->publishingKeys().empty());
    EXPECT_EQ(model_->detail()->publishNotice, banner);
    // Gives a command started by mistake the time to show up in the calls. The one expected call
    // is the failed publish from the beginning.
    spin(200);
    EXPECT_EQ(callsOf("publish").size(), 1u);
}

TEST_F(Publish, SwitchingToAnotherMergeRequestDropsTheBanner) {
    makeDetailModel();
    settle();
    reviewAndOpen(101);
    const MergeRequestRun run = shownRun();
    // The delay keeps the command running while the window moves on to another merge request.
    scenario(R"({"reviewSeconds":0,"commands":{"publish":{"delay":1}}})");
    model_->publishShownRun(run.id);
    model_->openDetail(102, std::nullopt, true);
    waitIdle();
    // Switching away does not stop the sending: the command still ran, once.
    EXPECT_EQ(callsOf("publish").size(), 1u);
    // The key has to go even though the detail that started the sending is no longer shown;
    // otherwise 101 would stay blocked.
    EXPECT_TRUE(model_->publishingKeys().empty());
    EXPECT_EQ(model_->detail()->ref.iid, 102);
    // The result belongs to 101 and must not appear over 102 when it arrives late.
    EXPECT_FALSE(model_->detail()->publishNotice);
}

TEST_F(Publish, SeveralReviewedProjectsNameTheDefaultOne) {
    // Comes before the model is built, so the model finds both projects from the start.
    reviewTwoProjects();
    makeDetailModel();
    settle();
    ASSERT_TRUE(model_->projectScope().isMultiple());
    reviewAndOpen(101);
    model_->publishShownRun(shownRun().id);
    waitIdle();
    // With one reviewed project the command is just "publish 101 --json". With several, even the
    // default one is named.
    EXPECT_EQ(callsOf("publish"), (Calls{{"publish", "101", "--project", "loomfield/loomfield", "--json"}}));
}

// ---- The browser ----

TEST_F(Publish, OnlyHttpAndHttpsPagesOpenDirectly) {
    struct Case {
        std::string webUrl;
        bool opened;
    };
    const std::vector<Case> cases{
        {"https://gitlab.example.com/group/app/-/merge_requests/101", true},
        {"http://gitlab.internal/group/app/-/merge_requests/101", true},
        {"ftp://gitlab.example.com/101", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"HTTPS://gitlab.example.com/101", false},
        {"https://gitlab.example.com/a b", false},
        {"gitlab.example.com/101", false},
    };
    makeDetailModel();
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webUrl);
        const std::string answer =
            R"({"mr":{"iid":101,"forge":"gitlab","host":"gitlab.example.com","webUrl":")" + c.webUrl +
            R"("},"runs":[]})";
        // The answer is JSON carried as a string inside the scenario's JSON, so its quotes and
        // backslashes are escaped: {"mr" becomes {\"mr\".
        std::string escaped;
        for (const char ch : answer) {
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        scenario(R"({"reviewSeconds":0,"commands":{"mr":{"stdout":")" + escaped + R"("}}})");
        // A fresh state for each address.
        model_->openDetail(900, std::nullopt, false);
        waitIdle();
        model_->openDetail(101, std::nullopt, false);
        waitIdle();
        ASSERT_TRUE(model_->detail()->data);
        // The model keeps the address just as the bot gave it; the choice is made on opening, not
        // on reading.
        ASSERT_EQ(model_->detail()->data->mr.webUrl, c.webUrl);
        // Forgets the pages of earlier rounds, so pages() holds only what this round opens.
        workspace_->calls.clear();
        model_->openShownMergeRequestInBrowser();
        // The page may be opened only after the call has returned, so the test waits for it.
        ASSERT_TRUE(waitUntil([&] { return !pages().empty(); }));
        if (c.opened)
            EXPECT_EQ(pages(), (std::vector<std::string>{c.webUrl}));
        else
            EXPECT_EQ(pages(), (std::vector<std::string>{"https://gitlab.com/loomfield/loomfield/-/merge_requests/101"}))
                << "the address is built from the project instead";
    }
}

TEST_F(Publish, NoDetailOpensNothing) {
    makeDetailModel();
    settle();
    model_->openShownMergeRequestInBrowser();
    model_->publishShownRun("x");
    // Lets the event loop turn, so that a page opened late would be seen.
    spin();
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(model_->detailPublishing());
    // Without a detail there is nothing to offer or confirm, whatever run is passed in.
    EXPECT_FALSE(model_->publishOffer(MergeRequestRun{}));
    EXPECT_FALSE(model_->publishConfirmation(MergeRequestRun{}));
}

// ---- The run log ----

class RunLogRead : public DetailTest {
protected:
    // Taken from the model's own environment, so the test looks at the very file the model reads.
    std::string logFile() const { return model_->environment().logFile; }
};

// Two reviews at once; the bot writes the lines of both into its one log.
QCoro::Task<bool> reviewTogether(BotEnvironment environment) {
    // The callback drops the output. It and the other locals live in the coroutine's frame until
    // both reviews have ended, so the running tasks may refer to them.
    auto append = [](const std::string&) {};
    const BotCLI cli(std::move(environment));
    const std::optional<std::string> project;
    // QCoro tasks start when they are called, so both reviews are under way before the first
    // co_await. Awaiting each call on its own line would run them one after the other.
    auto first = cli.review(101, project, false, append);
    auto second = cli.review(102, project, false, append);
    const ProcessResult one = co_await first;
    const ProcessResult two = co_await second;
    co_return one.ending == ProcessEnding::exited(0) && two.ending == ProcessEnding::exited(0);
}

TEST_F(RunLogRead, TheLinesOfOneRunOutOfAMixedLog) {
    // Long enough for the two reviews to overlap.
    scenario(R"({"reviewSeconds":1.5})");
    makeDetailModel();
    settle();
    // Two reviews at once write their lines into the bot's one log.
    ASSERT_TRUE(await(reviewTogether(model_->environment())));
    const std::string mixed = *fileText(logFile());
    // Makes sure the log really holds lines of the other review; without them the filter would
    // have nothing to leave out.
    ASSERT_NE(mixed.find("\"iid\":102"), std::string::npos);
    // A line of the same number in another project is not the run's; one
    // that names the default project is.
    const std::string stamp = ISODate::format(tessaline::now());
    // Opened for appending, so the bot's own lines stay. The stamp is taken after the reviews have
    // ended, and a line that close to the run still counts as its own.
    std::ofstream(logFile(), std::ios::app)
        << R"({"ts":")" << stamp << R"(","level":"info","msg":"elsewhere","iid":101,"project":"other/app"})"
        << '\n'
        << R"({"ts":")" << stamp
        << R"(","level":"info","msg":"here","iid":101,"project":"loomfield/loomfield"})" << '\n';
    model_->reload();
    model_->openDetail(101, std::nullopt, true);
    waitIdle();
    ASSERT_TRUE(model_->detail()->data);
    ASSERT_EQ(model_->detail()->data->runs.size(), 1u);
    const MergeRequestRun run = model_->detail()->data->runs.front();
    ASSERT_FALSE(run.record.project) << "a run of the default project names none";

    const std::vector<LogRecord> records = await(model_->runLog(run));
    std::vector<std::string> messages;
    for (const auto& record : records) {
        EXPECT_EQ(record.iid, std::optional<std::int64_t>(101));
        messages.push_back(record.msg);
    }
    // The lines keep the order of the log. Those of 102 and the "elsewhere" line, which shares the
    // number 101 but not the project, are left out.
    EXPECT_EQ(messages, (std::vector<std::string>{"review start", "pass1 start", "pass2 start", "review done",
                                                  "here"}));
}

TEST_F(RunLogRead, AnUnreadableLogOrACancelledReadGivesNothing) {
    makeDetailModel();
    settle();
    MergeRequestRun run;
    run.record.iid = 101;
    EXPECT_TRUE(await(model_->runLog(run)).empty()) << "no log at all";

    // A fixed time, so the run's span and the line's stamp do not depend on the clock. The line is
    // 10 s into a span of 60 s.
    const Date start = Date(std::chrono::seconds(1'800'000'000));
    run.record.startedAt = start;
    run.record.finishedAt = start + 60s;
    writeFile(logFile(), R"({"ts":")" + ISODate::format(start + 10s) +
                             R"(","level":"info","msg":"one","iid":101})" + "\n");
    // Shows that the line can be found, so the empty answer below comes from the cancelling alone.
    EXPECT_EQ(await(model_->runLog(run)).size(), 1u);
    CancelToken cancel;
    // Cancelled before the read is asked for, so the result does not hang on timing.
    cancel.cancel();
    EXPECT_TRUE(await(model_->runLog(run, cancel)).empty()) << "a read cancelled before its scan";
}

TEST_F(RunLogRead, AnEightMebibyteLogNeverHoldsTheMainThread) {
    makeDetailModel();
    settle();
    const Date start = Date(std::chrono::seconds(1'800'000'000));
    MergeRequestRun run;
    run.record.iid = 101;
    // The lines carry only the first nine characters of this sha, "abcdef012", and still have to
    // match the run.
    run.record.headSha = "abcdef0123456789";
    run.record.startedAt = start;
    run.record.finishedAt = start + 3600s;
    {
        // 9 MiB of lines: two of every three belong to other runs.
        std::ofstream out(logFile(), std::ios::binary);
        std::size_t written = 0;
        for (int i = 0; written < 9u * 1024 * 1024; ++i) {
            // The remainder 0 gives 101, 1 gives 102 and 2 gives 103.
            const int iid = i % 3 == 0 ? 101 : 100 + i % 3 + 1;
            const std::string line = R"({"ts":")" +
                                     ISODate::format(start + std::chrono::milliseconds(i * 10)) +
                                     R"(","level":"info","msg":"step )" + std::to_string(i) + R"(","iid":)" +
                                     std::to_string(iid) + R"(,"head":"abcdef012","pass":1})" + "\n";
            out << line;
            written += line.size();
        }
    }
    int turns = 0;
    // The timer fires only when the main thread's event loop turns, so the counter stands still
    // while something holds that thread.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);

    bool done = false;
    // Starts below zero, so the check further down cannot pass on a value that was never set.
    int turnsWhenDone = -1;
    std::vector<LogRecord> records;
    // The lambda is a coroutine and reaches its captures through the closure object, so it needs a
    // name and must outlive the task. The turns are noted right after the read ends, so later ones
    // do not count towards it.
    auto read = [&]() -> QCoro::Task<void> {
        records = co_await model_->runLog(run);
        turnsWhenDone = turns;
        done = true;
    };
    auto task = read();
    // The call returned before the log was read.
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_GT(turnsWhenDone, 0) << "the event loop turned while the log was read";
    // About 30,000 lines belong to 101, far more than are kept, so the limit is reached exactly.
    ASSERT_EQ(records.size(), RunLog::maxLines);
    for (const auto& record : records)
        ASSERT_EQ(record.iid, std::optional<std::int64_t>(101));
    // The latest thousand, oldest first.
    EXPECT_LT(records.front().ts, records.back().ts);
}

} // namespace
} // namespace tessaline
