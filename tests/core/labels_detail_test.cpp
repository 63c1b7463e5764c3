/*
 * Checks the texts of the merge request detail: state, run kind, outcome, verdict, review headings
 * and log lines. Small builders make runs and publish results with just the fields a case needs,
 * and the tests then change one object step by step, so many assertions depend on the assignments
 * above them. Times are given in UTC, passed with a fixed now and the Prague calendar, and
 * expected as Prague wall-clock text. The shared constants are never modified, so the tests do not
 * affect one another.
 */
#include "core/labels_detail.h"

#include <gtest/gtest.h>

#include "core/model_catalog.h"

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

// Builds a moment from UTC parts, so the results do not depend on the time zone of the machine.
// The dates used here fall in Prague winter time, one hour ahead: utc(2025, 3, 7, 13, 5) is
// expected as 14:05. A date in summer time would need two hours instead.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

// Passed to the labels explicitly together with kNow. The pair decides both the displayed hour and
// whether a moment counts as today, so changing either one changes the expected texts throughout
// the tests.
const Calendar prague("Europe/Prague");
// Friday 7 March 2025, 11:00 in Prague.
const Date kNow = utc(2025, 3, 7, 10, 0);

// The outcome and kind go into the nested record, while full sits on the run itself. Both
// timestamps, the trigger and the publish result are left for the tests to set, which is why a
// fresh run has no time and its heading starts with a question mark. Inside the body the local
// variable hides the function of the same name.
MergeRequestRun run(std::string outcome, std::optional<std::string> kind = std::nullopt, bool full = false) {
    MergeRequestRun run;
    run.record.iid = 12;
    run.record.outcome = std::move(outcome);
    run.record.kind = std::move(kind);
    run.full = full;
    return run;
}

// Sets only the outcome and who published. Assigning a new result to a run replaces the old one
// whole, so a time, error or approval from an earlier step does not leak into the next assertion.
MergeRequestRun::Published published(std::string outcome, std::optional<std::string> by = std::nullopt) {
    MergeRequestRun::Published p;
    p.outcome = std::move(outcome);
    p.by = std::move(by);
    return p;
}

} // namespace

TEST(LabelsDetail, StateAndItsSource) {
    EXPECT_EQ(Labels::mrState(MergeRequestState::opened), "Otevřeno");
    EXPECT_EQ(Labels::mrState(MergeRequestState::merged), "Sloučeno");
    EXPECT_EQ(Labels::mrState(MergeRequestState::closed), "Zavřeno");
    EXPECT_EQ(Labels::mrState(MergeRequestState::locked), "Zamčeno");
    EXPECT_EQ(Labels::mrState(std::nullopt), std::nullopt);

    // The header gains one field at a time, and each expectation relies on the earlier ones.
    // Without stateAt the text is just the generic MR or PR wording, whatever the forge.
    MergeRequestDetail::Header header;
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "Stav MR");
    header.forge = "github";
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "Stav PR");
    // The same day as kNow shows only the time. Further down, another day of the same year adds
    // day and month, and another year adds the year too: 22:00 UTC on 31 December 2024 becomes 31.
    // 12. 2024 23:00.
    header.stateAt = utc(2025, 3, 7, 13, 5);
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "stav podle posledního ticku, 14:05");
    // This flag alone switches the source named in the text from the last tick to the forge; the
    // time stays the same.
    header.refreshed = true;
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "stav z GitHubu, 14:05");
    // A forge name without its own wording is printed as given after the word forge, so the text
    // still says where the state came from.
    header.forge = "gitea";
    header.stateAt = utc(2025, 2, 3, 8, 5);
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "stav z forge gitea, 3. 2. 9:05");
    header.forge = "bitbucket";
    header.stateAt = utc(2024, 12, 31, 22, 0);
    EXPECT_EQ(Labels::mrStateHelp(header, kNow, prague), "stav z Bitbucketu, 31. 12. 2024 23:00");
}

TEST(LabelsDetail, ForgeWordedTexts) {
    // A missing forge means GitLab and therefore MR wording. The choice also changes the Czech
    // grammar around the noun, "toto MR" against "tento PR", so the sentences cannot be built by
    // swapping two letters.
    const std::optional<std::string> gitlab = std::nullopt;
    const std::optional<std::string> github = "github";
    EXPECT_EQ(Labels::shadowReviewNote(gitlab), "Shadow: komentář se jen archivoval, do MR neodešel.");
    EXPECT_EQ(Labels::shadowReviewNote(github), "Shadow: komentář se jen archivoval, do PR neodešel.");
    EXPECT_EQ(Labels::noReviewYetHint(gitlab),
              "Bot toto MR zatím nerecenzoval, nebo ho nechal bez komentáře.");
    EXPECT_EQ(Labels::noReviewYetHint(github),
              "Bot tento PR zatím nerecenzoval, nebo ho nechal bez komentáře.");
    EXPECT_EQ(Labels::neverReviewed(std::string("bitbucket")), "Bot tento PR zatím nerecenzoval.");
    EXPECT_EQ(Labels::neverReviewed(gitlab), "Bot toto MR zatím nerecenzoval.");
    EXPECT_EQ(Labels::openInBrowserHelp(github), "Otevře PR na GitHubu");
    EXPECT_EQ(Labels::openInBrowserHelp(gitlab), "Otevře MR na GitLabu");
    // Forge names match case-sensitively. Lowercase "github" gives the declined name and PR, while
    // "GitHub" in the next check counts as unknown and gets the generic forge wording with MR.
    EXPECT_EQ(Labels::refreshHelp(github), "Zeptá se GitHubu na stav PR; jinak bot čte jen své soubory");
    EXPECT_EQ(Labels::refreshHelp(std::string("GitHub")),
              "Zeptá se forge GitHub na stav MR; jinak bot čte jen své soubory");
    EXPECT_EQ(Labels::refreshFailed("401 Unauthorized", github),
              "Stav z GitHubu se nepodařilo obnovit: 401 Unauthorized");
    EXPECT_EQ(Labels::detailReloadFailed("bot neodpověděl"),
              "Detail se nepodařilo načíst znovu: bot neodpověděl");

    EXPECT_EQ(Labels::mrLinkHint, "Klik: detail MR · Ctrl+klik: otevřít v prohlížeči");
    EXPECT_EQ(Labels::noReviewYet, "Zatím bez review");
    EXPECT_EQ(Labels::runLogEmpty, "Log tohoto běhu už v logu bota není");
    EXPECT_EQ(Labels::remainingHeading, "Zůstává");
    EXPECT_EQ(Labels::nitsHeading, "Nity");
    EXPECT_EQ(Labels::goodHeading, "Co je dobré");
}

TEST(LabelsDetail, KindTriggerAndHeading) {
    // Here kind is the expected label, not the kind stored in the record; that one is the second
    // argument of run().
    struct Case {
        MergeRequestRun run;
        const char* kind;
    };
    // The order of precedence shows in the rows. A rebased outcome beats even an explicit rereview
    // kind. Next comes the stored kind, and the full flag matters only when the kind is absent or
    // "review": a full repost stays "odeslání znovu", but a full run without a kind becomes "plné
    // review".
    const Case cases[] = {
        {run("rebased", "rereview", true), "rebase"},
        {run("rebased"), "rebase"},
        {run("posted"), "review"},
        {run("posted", std::nullopt, true), "plné review"},
        {run("posted", "repost", true), "odeslání znovu"},
        {run("posted", "rereview", true), "re-review"},
        {run("posted", "review"), "review"},
        {run("posted", "review", true), "plné review"},
        {run("posted", "delta"), "delta"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::runKind(c.run), c.kind) << c.kind;

    EXPECT_EQ(Labels::runTrigger(std::string("tick")), "tick");
    EXPECT_EQ(Labels::runTrigger(std::string("manual")), "ručně");
    EXPECT_EQ(Labels::runTrigger(std::string("webhook")), "webhook");
    EXPECT_EQ(Labels::runTrigger(std::nullopt), std::nullopt);

    // The heading is the time followed by the origin, and the origin is the kind followed by the
    // trigger if there is one. The run starts with neither trigger nor time, so each assignment
    // below adds or replaces exactly one piece.
    MergeRequestRun rerun = run("posted", "rereview");
    EXPECT_EQ(Labels::runOrigin(rerun), "re-review");
    rerun.trigger = "manual";
    EXPECT_EQ(Labels::runOrigin(rerun), "re-review · ručně");
    EXPECT_EQ(Labels::runHeading(rerun, kNow, prague), "? · re-review · ručně");
    // With no finish yet, the start is used: 8:00 UTC on the day of kNow gives 9:00 without a
    // date.
    rerun.record.startedAt = utc(2025, 3, 7, 8, 0);
    EXPECT_EQ(Labels::runHeading(rerun, kNow, prague), "9:00 · re-review · ručně");
    rerun.record.finishedAt = utc(2025, 3, 6, 22, 30); // the finish wins, even before the start
    EXPECT_EQ(Labels::runHeading(rerun, kNow, prague), "6. 3. 23:30 · re-review · ručně");
}

TEST(LabelsDetail, OutcomeWithPublishing) {
    // A shadow run that was never published has its own wording and no tone. Once a publish result
    // exists, the text turns into the original outcome, an arrow and what became of the sending.
    MergeRequestRun shadow = run("shadow");
    EXPECT_EQ(Labels::runOutcome(shadow, kNow, prague), "stín (neodesláno)");
    EXPECT_EQ(Labels::runOutcomeTone(shadow), std::nullopt);

    shadow.published = published("posted", "manual");
    shadow.published->at = utc(2025, 3, 7, 13, 5);
    shadow.published->approved = true;
    EXPECT_EQ(Labels::runOutcome(shadow, kNow, prague), "shadow → odesláno ručně v 14:05, approve odeslán");
    EXPECT_EQ(Labels::runOutcomeTone(shadow), PublishNotice::Tone::good);

    // An unknown publisher is left out of the sentence instead of being shown raw. The new result
    // also has no approval, so the approve clause from the previous step disappears.
    shadow.published = published("posted", "robot");
    shadow.published->at = utc(2025, 2, 3, 8, 5);
    EXPECT_EQ(Labels::runOutcome(shadow, kNow, prague), "shadow → odesláno 3. 2. v 9:05");
    // An error on a posted result lowers the tone from good to warning, although the outcome
    // itself is still posted.
    shadow.published->error = "approve refused";
    EXPECT_EQ(Labels::runOutcomeTone(shadow), PublishNotice::Tone::warning);

    // The error is trimmed and appended in brackets after the translated reason, so the
    // surrounding spaces must not reach the text.
    shadow.published = published("head_moved", "tick");
    shadow.published->error = "  head is now abc  ";
    EXPECT_EQ(Labels::runOutcome(shadow, kNow, prague),
              "shadow → odeslání (tickem) se nepovedlo: head se mezitím posunul (head is now abc)");
    EXPECT_EQ(Labels::runOutcomeTone(shadow), PublishNotice::Tone::warning);

    MergeRequestRun failed = run("failed");
    failed.published = published("publish_failed");
    // An error made only of whitespace counts as none, so no empty brackets appear. The tone is
    // bad because of the publish_failed outcome, not because of this text.
    failed.published->error = " \n ";
    EXPECT_EQ(Labels::runOutcome(failed, kNow, prague),
              "selhalo → odeslání se nepovedlo: forge komentář nepřijal");
    EXPECT_EQ(Labels::runOutcomeTone(failed), PublishNotice::Tone::bad);

    failed.published = published("superseded");
    EXPECT_EQ(Labels::runOutcome(failed, kNow, prague),
              "selhalo → odeslání se nepovedlo: mezitím to stihli kolegové (schválení nebo review)");
    failed.published = published("needs_attention", "manual");
    EXPECT_EQ(Labels::runOutcome(failed, kNow, prague),
              "selhalo → odeslání (ručně) se nepovedlo: vyžaduje pozornost");
    // An unknown publish outcome is treated as a failed sending, printed by its raw name and toned
    // as a warning.
    failed.published = published("gone");
    EXPECT_EQ(Labels::runOutcome(failed, kNow, prague), "selhalo → odeslání se nepovedlo: gone");
    EXPECT_EQ(Labels::runOutcomeTone(failed), PublishNotice::Tone::warning);

    EXPECT_EQ(Labels::publishedBy(std::string("manual")), "ručně");
    EXPECT_EQ(Labels::publishedBy(std::string("tick")), "tickem");
    EXPECT_EQ(Labels::publishedBy(std::string("Tick")), std::nullopt);
    EXPECT_EQ(Labels::publishedBy(std::nullopt), std::nullopt);
}

TEST(LabelsDetail, NotesOnRunsWithoutReview) {
    // The three runs differ in what they know about time: newest has a finish, older only a start,
    // oldest neither. That covers each source of the time shown in the notes.
    MergeRequestRun newest = run("failed");
    newest.record.error = "some unexplained failure";
    newest.record.finishedAt = utc(2025, 3, 7, 9, 30);
    MergeRequestRun older = run("superseded");
    older.record.startedAt = utc(2025, 3, 6, 9, 30);
    MergeRequestRun oldest = run("posted");

    EXPECT_EQ(Labels::runEnding(newest.record), "selhalo — some unexplained failure");
    EXPECT_EQ(Labels::runEnding(older.record), "předběhnuto");
    EXPECT_EQ(Labels::runWithoutReview(newest, kNow, prague),
              "Běh z 10:30 review nemá: selhalo — some unexplained failure.");

    // No runs give an empty string and one run gets the singular sentence. With more, the count is
    // shown and the first element is described as the latest, so the caller must pass the newest
    // first; the list is not sorted by time, as the swapped order below shows with its "?".
    EXPECT_EQ(Labels::newerRunsWithoutReview({}, kNow, prague), "");
    EXPECT_EQ(Labels::newerRunsWithoutReview({older}, kNow, prague),
              "Novější běh (6. 3. 10:30) review nemá: předběhnuto.");
    EXPECT_EQ(Labels::newerRunsWithoutReview({newest, older, oldest}, kNow, prague),
              "Novější běhy (3) review nemají; poslední (10:30): selhalo — some unexplained failure.");
    EXPECT_EQ(Labels::newerRunsWithoutReview({oldest, newest}, kNow, prague),
              "Novější běhy (2) review nemají; poslední (?): odesláno.");

    EXPECT_EQ(Labels::olderRunNote(newest, std::string("github"), kNow, prague),
              "Starší běh. Poslední běh PR je z 10:30.");
    // Hashes are cut to nine characters, so 0123456789abcdef becomes 012345678. Shorter ones such
    // as abc are kept whole.
    EXPECT_EQ(Labels::reviewOfEarlierHead("0123456789abcdef", "fedcba9876543210", std::nullopt),
              "Review se týká hlavy 012345678, MR je teď na fedcba987.");
    EXPECT_EQ(Labels::reviewOfEarlierHead("abc", "def", std::string("bitbucket")),
              "Review se týká hlavy abc, PR je teď na def.");
}

TEST(LabelsDetail, Verdicts) {
    using Kind = Labels::VerdictBadge::Kind;
    EXPECT_EQ(Labels::verdict(std::string("APPROVE")), "Approve");
    EXPECT_EQ(Labels::verdict(std::string("HOLD")), "Hold");
    EXPECT_EQ(Labels::verdict(std::string("approve")), "approve");
    EXPECT_EQ(Labels::verdict(std::nullopt), std::nullopt);

    // Withholding needs an approval to act on: without a recommendation there is no badge, and a
    // HOLD reads the same either way. Only APPROVE changes, to a postponed text with the hold
    // kind. An unknown word keeps its raw text and turns neutral.
    EXPECT_EQ(Labels::verdictBadge(std::nullopt, true), std::nullopt);
    EXPECT_EQ(Labels::verdictBadge(std::string("APPROVE"), false),
              (Labels::VerdictBadge{"Approve", Kind::approve}));
    EXPECT_EQ(Labels::verdictBadge(std::string("APPROVE"), true),
              (Labels::VerdictBadge{"Approve odložen", Kind::hold}));
    EXPECT_EQ(Labels::verdictBadge(std::string("HOLD"), true), (Labels::VerdictBadge{"Hold", Kind::hold}));
    EXPECT_EQ(Labels::verdictBadge(std::string("COMMENT"), false),
              (Labels::VerdictBadge{"COMMENT", Kind::neutral}));

    // The badge of a run prefers the recommendation in its review and falls back to the one in the
    // record. An empty review therefore leaves the record's HOLD in place, until APPROVE is set in
    // the review and takes over.
    MergeRequestRun reviewed = run("posted");
    reviewed.record.recommendation = "HOLD";
    EXPECT_EQ(Labels::verdictBadge(reviewed), (Labels::VerdictBadge{"Hold", Kind::hold}));
    reviewed.review = ReviewDocument{};
    EXPECT_EQ(Labels::verdictBadge(reviewed), (Labels::VerdictBadge{"Hold", Kind::hold}));
    reviewed.review->verdict.recommendation = "APPROVE";
    reviewed.approveWithheld = true;
    EXPECT_EQ(Labels::verdictBadge(reviewed), (Labels::VerdictBadge{"Approve odložen", Kind::hold}));
    // Both sources have to be cleared before the badge disappears. The withheld flag is still set
    // here and does not bring one back.
    reviewed.review.reset();
    reviewed.record.recommendation.reset();
    EXPECT_EQ(Labels::verdictBadge(reviewed), std::nullopt);
}

TEST(LabelsDetail, ReviewCard) {
    using Severity = ReviewDocument::Severity;
    EXPECT_EQ(Labels::severity(Severity::of(Severity::Kind::p1)), "P1");
    EXPECT_EQ(Labels::severity(Severity::of(Severity::Kind::p2)), "P2");
    EXPECT_EQ(Labels::severity(Severity::of(Severity::Kind::p3)), "P3");
    EXPECT_EQ(Labels::severity(Severity::of(Severity::Kind::nit)), "Nit");
    EXPECT_EQ(Labels::severity(Severity::of(Severity::Kind::question)), "Otázka");
    EXPECT_EQ(Labels::severity(Severity::other("blocker")), "blocker");

    ReviewDocument document;
    EXPECT_EQ(Labels::reviewHeading(document), "Code review");
    // Surrounding whitespace is trimmed before the hash is put between backticks.
    document.headSha = " abc123 \n";
    EXPECT_EQ(Labels::reviewHeading(document), "Code review — head `abc123`");
    // The presence of rereviewOf is enough for the Re-review heading, even when it is blank; its
    // content only decides whether the earlier hash is mentioned.
    document.rereviewOf = "  ";
    EXPECT_EQ(Labels::reviewHeading(document), "Re-review — head `abc123`");
    document.rereviewOf = " 9f8e7d ";
    EXPECT_EQ(Labels::reviewHeading(document), "Re-review — head `abc123` (navazuje na `9f8e7d`)");
    // A blank head removes the whole tail, including the reference to the earlier review that is
    // still set.
    document.headSha = "\t";
    EXPECT_EQ(Labels::reviewHeading(document), "Re-review");

    ReviewDocument::Closed closed;
    EXPECT_EQ(Labels::closedHeading(closed), "Uzavřeno");
    closed.sha = " ";
    EXPECT_EQ(Labels::closedHeading(closed), "Uzavřeno");
    closed.sha = " abc ";
    EXPECT_EQ(Labels::closedHeading(closed), "Uzavřeno v `abc`");
}

TEST(LabelsDetail, LogMessage) {
    LogRecord record;
    record.msg = "pass finished";
    EXPECT_EQ(Labels::logMessage(record), "pass finished");
    // The pass number comes in brackets after the message and the error after a colon. An empty
    // error adds nothing, not even the colon, and either part can appear without the other.
    record.pass = 2;
    EXPECT_EQ(Labels::logMessage(record), "pass finished (pass 2)");
    record.errorMessage = "";
    EXPECT_EQ(Labels::logMessage(record), "pass finished (pass 2)");
    record.errorMessage = "timeout";
    EXPECT_EQ(Labels::logMessage(record), "pass finished (pass 2): timeout");
    record.pass.reset();
    EXPECT_EQ(Labels::logMessage(record), "pass finished: timeout");
}

TEST(LabelsDetail, RunDetailParts) {
    using Part = Labels::RunDetailPart;
    // The catalog knows one model, which lets the test tell the two paths apart: a resolved id
    // found here is shown by its display name, Opus 4.1, while sonnet matches no entry and stays
    // as written.
    const std::vector<std::optional<ModelCatalog>> catalogs{ModelCatalog::parse(std::string_view(
        R"({"models":[{"value":"opus","resolvedModel":"claude-opus-4-1","displayName":"Opus 4.1"}]})"))};

    // A run without a head, times or passes keeps its outcome and a single dash; the other parts
    // are left out. runDetails joins the same parts with a middle dot.
    MergeRequestRun bare = run("posted");
    EXPECT_EQ(Labels::runDetailParts(bare, catalogs, kNow, prague),
              (std::vector<Part>{{"odesláno", std::nullopt}, {"–", std::nullopt}}));
    EXPECT_EQ(Labels::runDetails(bare, catalogs, kNow, prague), "odesláno · –");

    MergeRequestRun full = run("shadow");
    full.record.headSha = "0123456789abcdef";
    full.record.startedAt = utc(2025, 3, 7, 9, 0);
    full.record.finishedAt = utc(2025, 3, 7, 9, 4);
    full.record.pass1 = RunRecord::Pass{};
    full.record.pass1->resolvedModel = "claude-opus-4-1";
    full.record.pass2 = RunRecord::Pass{};
    full.record.pass2->model = "sonnet";
    // The tone travels with the outcome part only, and only a published run has one. The start and
    // finish lie four minutes apart, which gives the "4 min" below.
    full.published = published("publish_failed", "manual");
    EXPECT_EQ(Labels::runDetailParts(full, catalogs, kNow, prague),
              (std::vector<Part>{{"012345678", std::nullopt},
                                 {"shadow → odeslání (ručně) se nepovedlo: forge komentář nepřijal",
                                  PublishNotice::Tone::bad},
                                 {"4 min", std::nullopt},
                                 {"Opus 4.1 → sonnet", std::nullopt}}));
    // The bot's measured duration wins over start and finish.
    full.durationMs = 61500;
    // Without a publish result the outcome returns to the unsent wording. The 61500 ms set above
    // are 61.5 seconds and print as 1 min.
    full.published.reset();
    EXPECT_EQ(Labels::runDetails(full, catalogs, kNow, prague),
              "012345678 · stín (neodesláno) · 1 min · Opus 4.1 → sonnet");
}
