/*
 * Tests parsing of the bot's JSON answer about one merge request and the merging of a cheap answer
 * with an earlier refreshed one. Parsing yields a header, an optional job in progress and a list
 * of runs, some with a review document; it throws when the header lacks an integral number but
 * falls back to defaults or skips a run for lesser defects. keepingRefresh then combines two
 * parsed answers and returns the one to show.
 */
#include "core/merge_request_detail.h"

#include "core/inline_markdown.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tessaline;

namespace {

std::string fixture(const std::string& name) { return fixtureText(name); }

Date at(const char* iso) { return *ISODate::parse(std::string_view(iso)); }

MergeRequestDetail detail(const std::string& json) { return MergeRequestDetail::parse(json); }

} // namespace

TEST(MergeRequestDetail, ReadsTheBotsAnswer) {
    const MergeRequestDetail d = MergeRequestDetail::parse(fixture("mr/detail.json"));
    EXPECT_EQ(d.generatedAt, at("2025-03-07T12:00:00.000Z"));
    EXPECT_EQ(d.mr.project, "acme/web");
    EXPECT_EQ(d.mr.iid, 42);
    EXPECT_EQ(d.mr.state, MergeRequestState::opened);
    EXPECT_EQ(d.mr.webUrl, "https://gitlab.com/acme/web/-/merge_requests/42");
    EXPECT_EQ(d.mr.refreshError, std::nullopt);
    EXPECT_EQ(d.ref(), (MergeRequestRef{"acme/web", 42}));
    ASSERT_TRUE(d.inProgress);
    EXPECT_EQ(d.inProgress->trigger, "manual");
    EXPECT_EQ(d.inProgress->stage, "pass1");

    ASSERT_EQ(d.runs.size(), 3u); // the run with a text iid is skipped
    const MergeRequestRun& latest = d.runs[0];
    EXPECT_EQ(latest.id, "acme/web!42:abc123def4567890:1741345800.0");
    EXPECT_EQ(latest.trigger, "tick");
    // Joined into one check, so a failure does not tell which of the four flags was false.
    EXPECT_TRUE(latest.archiveExists && latest.publishable && latest.wouldApprove && latest.approveWithheld);
    EXPECT_EQ(latest.publishApproves, false);
    EXPECT_EQ(latest.duration(), 375.5);
    EXPECT_EQ(latest.recommendation(), "HOLD"); // the verdict wins over the record
    // The review is dereferenced on the next line, so the test has to end here if it is absent.
    ASSERT_TRUE(latest.hasReview());
    const ReviewDocument& review = *latest.review;
    EXPECT_TRUE(review.isRereview());
    EXPECT_EQ(review.intro.size(), 3u);
    ASSERT_EQ(review.findings.size(), 4u);
    using Kind = ReviewDocument::Severity::Kind;
    EXPECT_EQ(review.findings[0].severity.kind(), Kind::p1);
    EXPECT_EQ(review.findings[1].severity.kind(), Kind::question);
    EXPECT_EQ(review.findings[2].severity.kind(), Kind::nit);
    // A severity outside the known kinds is not dropped or mapped to one of them; it keeps its own
    // text.
    EXPECT_EQ(review.findings[3].severity, ReviewDocument::Severity::other("Blocker"));
    EXPECT_EQ(review.nits, std::vector<std::string>{"Dlouhý řádek"});
    const StyledText title = InlineMarkdown::attributed(review.findings[0].title);
    ASSERT_EQ(title.size(), 2u);
    EXPECT_TRUE(title[1].strong);
    // std::get throws if the first intro block is not a paragraph. The plain text loses the markup
    // but keeps the break between the two paragraphs.
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::attributed(std::get<ReviewDocument::Paragraph>(
                  review.intro[0]).text)),
              "Změna opravuje zaokrouhlení, viz vat.ts.\n\nDruhý odstavec.");

    const MergeRequestRun& posted = d.runs[1];
    EXPECT_EQ(posted.id, posted.record.id);
    EXPECT_FALSE(posted.hasReview());
    // The run's own note and approval are separate from those of its later publication: note 5512
    // without approval here, note 5513 with approval under published.
    EXPECT_EQ(posted.noteId, 5512);
    EXPECT_EQ(posted.approved, false);
    ASSERT_TRUE(posted.published);
    EXPECT_EQ(posted.published->noteId, 5513);
    EXPECT_TRUE(posted.published->approved);
    EXPECT_EQ(posted.recommendation(), "HOLD");

    const MergeRequestRun& failed = d.runs[2];
    EXPECT_FALSE(failed.approveWithheld);
    // Absent is distinct from false, which is what the first run has for the same member.
    EXPECT_EQ(failed.publishApproves, std::nullopt);
}

TEST(MergeRequestDetail, RefusesAnswersWithoutAnIntegralNumber) {
    // Both the shape and the type count: no mr, an array, an mr that is no object, a number given
    // as text and a fraction all end in the same reason.
    for (const char* json : {"{}", "[]", R"({"mr": 5})", R"({"mr": {"iid": "42"}})", R"({"mr": {"iid": 4.5}})"}) {
        try {
            // The line after this call is reached only if nothing was thrown, and it then reports
            // the JSON that was wrongly accepted.
            detail(json);
            ADD_FAILURE() << json;
        } catch (const MergeRequestDetail::ParseError& error) {
            EXPECT_EQ(error.reason(), "chybí MR s číslem") << json;
        }
    }
    try {
        detail("oops");
        ADD_FAILURE();
    } catch (const MergeRequestDetail::ParseError& error) {
        EXPECT_EQ(error.description(),
                  "Odpověď bota o MR nejde přečíst: není JSON (unexpected character at offset 0)");
    }
}

TEST(MergeRequestDetail, MinimalAnswerTakesDefaults) {
    const MergeRequestDetail d = detail(R"({"mr": {"iid": 7, "title": "  ", "webUrl": "  "}, "inProgress": null})");
    // Comparing whole headers checks the untouched fields too. The blank title is kept as written,
    // while the blank webUrl counts as missing and leaves the default.
    MergeRequestDetail::Header expected;
    expected.iid = 7;
    expected.title = "  ";
    EXPECT_EQ(d.mr, expected);
    EXPECT_EQ(d.inProgress, std::nullopt);
    EXPECT_TRUE(d.runs.empty());
    // An empty object still means that a job is in progress, with "tick" as its trigger, whereas
    // null means none.
    const MergeRequestDetail empty = detail(R"({"mr": {"iid": 7}, "inProgress": {}})");
    ASSERT_TRUE(empty.inProgress);
    EXPECT_EQ(empty.inProgress->trigger, "tick");
}

TEST(MergeRequestDetail, HasActivityIsStrictlyLater) {
    // The second run has no start, so its finish at 12:00 is what counts. Asking about 12:00
    // itself gives false because equal is not later, and asking without a date gives false as
    // well.
    const MergeRequestDetail d = detail(R"({"mr": {"iid": 1}, "runs": [
        {"iid": 1, "outcome": "posted", "startedAt": "2025-03-07T10:00:00Z"},
        {"iid": 1, "outcome": "posted", "finishedAt": "2025-03-07T12:00:00Z"}]})");
    EXPECT_FALSE(d.hasActivity(std::nullopt));
    EXPECT_TRUE(d.hasActivity(at("2025-03-07T09:00:00Z")));
    EXPECT_TRUE(d.hasActivity(at("2025-03-07T10:00:00Z"))); // the finish-only run is later
    EXPECT_FALSE(d.hasActivity(at("2025-03-07T12:00:00Z")));
}

TEST(MergeRequestDetail, KeepingRefreshCarriesWhatTheForgeSaid) {
    const MergeRequestDetail refreshed = detail(R"({"mr": {"iid": 9, "project": "a/b", "refreshed": true,
        "title": "Nový název", "state": "merged", "stateAt": "2025-03-07T10:00:00Z",
        "webUrl": "https://x/9", "headSha": "forge-head"}})");
    const MergeRequestDetail cheap = detail(R"({"mr": {"iid": 9, "project": "a/b", "title": "Starý název",
        "author": "eva", "state": "opened", "headSha": "bot-head", "refreshError": "timeout"}})");

    // The newer, cheap answer is the receiver and the refreshed one the argument. Title, state,
    // stateAt, webUrl and headSha come from the refreshed one; the author, which that one lacks,
    // and the newer refresh error stay.
    const MergeRequestDetail shown = cheap.keepingRefresh(refreshed);
    EXPECT_TRUE(shown.mr.refreshed);
    EXPECT_EQ(shown.mr.title, "Nový název");
    EXPECT_EQ(shown.mr.author, "eva");
    EXPECT_EQ(shown.mr.state, MergeRequestState::merged);
    EXPECT_EQ(shown.mr.stateAt, at("2025-03-07T10:00:00Z"));
    EXPECT_EQ(shown.mr.webUrl, "https://x/9");
    EXPECT_EQ(shown.mr.headSha, "forge-head");
    EXPECT_EQ(shown.mr.refreshError, "timeout");

    const MergeRequestDetail afterRun = detail(R"({"mr": {"iid": 9, "project": "a/b", "headSha": "bot-head"},
        "runs": [{"iid": 9, "outcome": "posted", "startedAt": "2025-03-07T11:00:00Z"}]})");
    // This answer has a run that the refreshed one does not, and its own head is kept instead of
    // "forge-head".
    EXPECT_EQ(afterRun.keepingRefresh(refreshed).mr.headSha, "bot-head");

    // Nothing is carried over unless number and project both match; a missing project does not
    // match "a/b".
    for (const char* other : {R"({"mr": {"iid": 10, "project": "a/b"}})", R"({"mr": {"iid": 9}})",
                              R"({"mr": {"iid": 9, "project": "c/d"}})"}) {
        const MergeRequestDetail n = detail(other);
        EXPECT_EQ(n.keepingRefresh(refreshed), n) << other;
    }
    // An answer that is itself refreshed takes nothing from an older one.
    EXPECT_EQ(refreshed.keepingRefresh(cheap), refreshed);
    EXPECT_EQ(cheap.keepingRefresh(std::nullopt), cheap);

    const MergeRequestDetail failedBefore = detail(R"({"mr": {"iid": 9, "project": "a/b", "refreshError": "401"}})");
    const MergeRequestDetail quiet = detail(R"({"mr": {"iid": 9, "project": "a/b", "title": "t"}})");
    // The earlier error is carried along even though that answer was not refreshed, and it does
    // not mark the result as refreshed.
    EXPECT_EQ(quiet.keepingRefresh(failedBefore).mr.refreshError, "401");
    EXPECT_FALSE(quiet.keepingRefresh(failedBefore).mr.refreshed);
}
