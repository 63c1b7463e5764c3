// Texts that lead in to an outside text ("Průchod 1 selhal: <detail>") or
// explain themselves by one in brackets ("approve se nepovedlo (<detail>)"):
// an outside text that shows nothing (blank, or only characters that draw
// nothing) leaves the lead-in standing alone, without a colon that leads to
// nothing or brackets that hold nothing.
#include "core/accounts_readiness.h"
#include "core/jira_token.h"
#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/labels_detail.h"
#include "core/labels_publish.h"
#include "core/labels_review_lists.h"
#include "core/labels_run_error.h"
#include "core/labels_status.h"
#include "core/labels_test_notification.h"
#include "core/model_catalog.h"
#include "core/model_choices.h"
#include "core/project_watch.h"
#include "core/publish_notice.h"

#include <gtest/gtest.h>

#include "fixture.h"

#include <functional>
#include <string>

using namespace tessaline;

namespace {

// A fixed time zone, so that labels which take a calendar do not depend on the zone of the machine
// that runs the tests.
const Calendar prague("Europe/Prague");

// Details that show nothing, and one that does. Characters that draw
// nothing count as blank: zero-width space, non-joiner and joiner, word
// joiner, soft hyphen, byte-order mark, Mongolian vowel separator, the
// invisible operators, combining grapheme joiner, a variation selector, a
// tag, an interlinear annotation mark.
const std::string blanks[] = {"",
                              "   ",
                              "\t",
                              "\n",
                              " \r\n\t ",
                              "\u00A0\u3000",
                              "\u202E\u2066\n",
                              "\x07",
                              "\u200B",
                              "\u200C\u200D",
                              "\u2060",
                              "\u00AD",
                              "\uFEFF",
                              "\u180E",
                              " \u200B\n\u2060\u00AD ",
                              "\u2062\u2064",
                              "\u034F\uFE0F",
                              "\U000E0001\U000E0041",
                              "\uFFF9"};
// The withIt texts in both tables are written out for this value, so changing it means changing
// them too.
const std::string detail = "boom";

} // namespace

TEST(LeadIn, StandsAloneBeforeWhatShowsNothing) {
    for (const std::string& blank : blanks)
        EXPECT_EQ(Labels::leadIn("Chyba", blank), "Chyba") << "\"" << blank << "\"";
    // Anything that shows is kept as it was given, spaces and controls too.
    EXPECT_EQ(Labels::leadIn("Chyba", "boom"), "Chyba: boom");
    // Two spaces follow the colon: one belongs to the lead-in, the other to the text, whose line
    // break at the end is kept as well.
    EXPECT_EQ(Labels::leadIn("Chyba", " boom\n"), "Chyba:  boom\n");
    // The same direction mark counts as blank when nothing visible follows it. The text is judged
    // as a whole, and its invisible characters are not cut out.
    EXPECT_EQ(Labels::leadIn("Chyba", "\u202Eboom"), "Chyba: \u202Eboom");
    // A single punctuation mark is enough to count as showing.
    EXPECT_EQ(Labels::leadIn("Chyba", "."), "Chyba: .");
}

// Each row goes through the function that makes the finished text, not through leadIn itself, so a
// maker that joins its parts in another way is checked too.
TEST(LeadIn, EveryTextThatLeadsInToAnOutsideText) {
    // Declared before the table because one row captures it by reference and passes its address
    // on; it has to live as long as the makers are called.
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    // One row: a function from the outside text to the finished label, with the two results
    // expected. The text alone is the same for every blank, so no trace of the blank may remain in
    // it.
    struct Maker {
        const char* what;
        std::function<std::string(const std::string&)> text;
        std::string alone;   // for a detail that shows nothing
        std::string withIt;  // for "boom"
    };
    // Most rows add a colon and the detail. Where the sentence ends in a full stop, the stop moves
    // behind the detail: "neověřil." becomes "neověřil: boom."
    const Maker makers[] = {
        {"a pass failure", [](const std::string& d) { return Labels::runError("pass1 failed: " + d); },
         "Průchod 1 selhal", "Průchod 1 selhal: boom"},
        {"a pass failure after the fallback",
         [](const std::string& d) {
             // The part between the pass number and the detail is recognised and told in the
             // label's own words, in brackets after the number. Only what follows the last colon
             // is the outside text, and it may be blank without spoiling that recognition.
             return Labels::runError("pass2 failed: claude after OpenAI flagged the content: " + d);
         },
         "Průchod 2 (Claude místo Codexu) selhal", "Průchod 2 (Claude místo Codexu) selhal: boom"},
        {"a failed refresh", [](const std::string& d) { return Labels::refreshFailed(d, "github"); },
         "Stav z GitHubu se nepodařilo obnovit", "Stav z GitHubu se nepodařilo obnovit: boom"},
        {"a failed reload", [](const std::string& d) { return Labels::detailReloadFailed(d); },
         "Detail se nepodařilo načíst znovu", "Detail se nepodařilo načíst znovu: boom"},
        {"a log line",
         [](const std::string& d) {
             // The pass number is added in brackets after the message and stays there with or
             // without an error; only the colon depends on the error message.
             LogRecord record;
             record.msg = "pass finished";
             record.pass = 2;
             record.errorMessage = d;
             return Labels::logMessage(record);
         },
         "pass finished (pass 2)", "pass finished (pass 2): boom"},
        {"a log line's pass failure, as the status tells it",
         [](const std::string& d) {
             // Two lead-ins in a row: the record's summary goes into the status, which puts
             // "Chyba" in front and translates the pass failure behind it. With a blank detail
             // only the last colon disappears, the one after "Chyba" still leads to something.
             LogRecord record;
             record.msg = "pass failed";
             record.errorMessage = "pass1 failed: " + d;
             return Labels::status(BotStatus::error(record.summary()), Date{}, prague);
         },
         "Chyba: Průchod 1 selhal", "Chyba: Průchod 1 selhal: boom"},
        {"the bot's error", [](const std::string& d) { return Labels::status(BotStatus::error(d), Date{}, prague); },
         "Chyba", "Chyba: boom"},
        {"a project that cannot be read", [](const std::string& d) { return Labels::projectUnreadable(d); },
         "Nejde přečíst", "Nejde přečíst: boom"},
        {"a mirror not fetched", [](const std::string& d) { return Labels::mirrorNotFetched(d); },
         "git fetch selhal, bot jede se starší kopií", "git fetch selhal, bot jede se starší kopií: boom"},
        {"a token the bot did not verify",
         [](const std::string& d) {
             return JiraTokenResult{true, "/t", false, std::nullopt, std::nullopt, d}.message();
         },
         "Token je uložený, ale bot ho neověřil.", "Token je uložený, ale bot ho neověřil: boom."},
        {"a test notification not sent",
         [](const std::string& d) { return Labels::notificationTest({false, "app", d}); },
         "Notifikace se neodeslala.", "Notifikace se neodeslala: boom."},
        {"a failed publish command",
         [](const std::string& d) { return PublishNotice::fromFailure(d, "r").text; }, "Odeslání se nepovedlo",
         "Odeslání se nepovedlo: boom"},
        {"a model list not read",
         [](const std::string& d) { return ModelChoices::note("opus", nullptr, d).value().text; },
         "Seznam modelů nejde načíst", "Seznam modelů nejde načíst: boom"},
        {"a model list not refreshed",
         [&](const std::string& d) { return ModelChoices::refreshNote(&catalog, d).value().text; },
         "Seznam modelů nejde obnovit, platí naposledy uložený",
         "Seznam modelů nejde obnovit, platí naposledy uložený: boom"},
        {"a publish that failed",
         [](const std::string& d) {
             MergeRequestRun run;
             run.record.outcome = "shadow";
             // The publish part has to be filled before its outcome can be set through the arrow.
             // The detail stands in the place of the outcome, so a word that is no known outcome,
             // even a blank one, is told as a failed publish.
             run.published = MergeRequestRun::Published{};
             run.published->outcome = d;
             return Labels::runOutcome(run, Date{}, prague);
         },
         "shadow → odeslání se nepovedlo", "shadow → odeslání se nepovedlo: boom"},
        {"a broken account's problem",
         [](const std::string& d) {
             // Here the detail replaces a word instead of following one: a broken account without
             // a visible problem is called "nefunguje", so the colon after the account always
             // leads to something.
             AccountsReport::Account account{"c", "gitlab", "h"};
             account.ok = false;
             account.problem = d;
             return AccountsReadiness::evaluate({{account}}, std::nullopt, "x").detail;
         },
         "c (GitLab · h): nefunguje", "c (GitLab · h): boom"},
    };
    for (const Maker& maker : makers) {
        // The row's name and the quoted blank go into the message, since most blanks could not be
        // told apart in the two compared texts.
        for (const std::string& blank : blanks)
            EXPECT_EQ(maker.text(blank), maker.alone) << maker.what << ": \"" << blank << "\"";
        EXPECT_EQ(maker.text(detail), maker.withIt) << maker.what;
    }
}

TEST(Bracketed, LeavesNoEmptyBrackets) {
    for (const std::string& blank : blanks)
        EXPECT_EQ(Labels::bracketed("Komentář odešel", blank), "Komentář odešel") << "\"" << blank << "\"";
    EXPECT_EQ(Labels::bracketed("Komentář odešel", "boom"), "Komentář odešel (boom)");
    // One visible word is enough for the brackets. The space before it and the zero-width space
    // after it stay inside them.
    EXPECT_EQ(Labels::bracketed("Komentář odešel", " boom\u200B"), "Komentář odešel ( boom\u200B)");
}

// Every maker that puts an outside text in brackets, with the text blank and
// with it showing.
TEST(Bracketed, EveryTextThatBracketsAnOutsideText) {
    // Built like the rows for lead-ins: one function per label and two expected results. A blank
    // has to take the brackets away together with the space before them.
    struct Maker {
        const char* what;
        std::function<std::string(const std::string&)> text;
        std::string alone;  // for a detail that shows nothing
        std::string withIt; // for "boom"
    };
    // For the stage and model the expected text comes from the form with one argument, so a blank
    // model has to give exactly what no model gives. In rows that end in a full stop the brackets
    // go before it: "nepředala." becomes "nepředala (boom)."
    const Maker makers[] = {
        {"an approve that failed", [](const std::string& d) { return Labels::runError("approve failed: " + d); },
         "Komentář odešel, approve se nepovedlo", "Komentář odešel, approve se nepovedlo (boom)"},
        {"a job's stage and model", [](const std::string& d) { return Labels::stage("pass1", d); },
         Labels::stage("pass1"), Labels::stage("pass1") + " (boom)"},
        {"a publish the forge refused",
         [](const std::string& d) {
             // The outcome is fixed to the failure that carries an error text, so the error is the
             // only part that varies here.
             MergeRequestRun::Published published;
             published.outcome = "publish_failed";
             published.error = d;
             return Labels::publishFailure(published);
         },
         "forge komentář nepřijal", "forge komentář nepřijal (boom)"},
        {"a wait for a limit",
         [](const std::string& d) { return Labels::status(BotStatus{BotStatus::WaitingForLimit{d}}, Date{}, prague); },
         "Čeká na limit", "Čeká na limit (boom)"},
        {"a test notification handed on otherwise",
         [](const std::string& d) { return Labels::notificationTest({true, "dbus", d}); },
         "Odesláno přes dbus. Aplikace ji nepředala.", "Odesláno přes dbus. Aplikace ji nepředala (boom)."},
        {"a refusal for an unknown reason",
         [](const std::string& d) { return Labels::publishRefusal({d, std::nullopt, std::nullopt}, "gitlab").text; },
         "Bot odeslání odmítl.", "Bot odeslání odmítl (důvod „boom“)."},
        {"a refusal for a head that moved",
         [](const std::string& d) {
             // The brackets stand in the middle of the sentence, so without them the semicolon has
             // to follow "posunul" directly. They also hold words of their own, which must go
             // along with a blank head.
             return Labels::publishRefusal({"head-moved", d, std::nullopt}, "gitlab").text;
         },
         "Head se od shadow review posunul; starý komentář se neodesílá, zrecenzuj MR znovu.",
         "Head se od shadow review posunul (MR je teď na boom); starý komentář se neodesílá, zrecenzuj MR "
         "znovu."},
        {"the verdict a re-review follows",
         [](const std::string& d) {
             // These brackets do not vanish: the word "review" in them is the label's own. A blank
             // head takes away only "commitu" and the head itself.
             DryRunReport::Rereview rereview;
             rereview.previousHead = d;
             return Labels::rereviewVerdictHelp(rereview, Date{}, prague);
         },
         "Poslední verdikt bota (review)", "Poslední verdikt bota (review commitu boom)"},
        {"the review a re-review follows",
         [](const std::string& d) {
             // The current head is fixed and shown in both results. A blank earlier head still
             // gives the heading of a re-review; only the brackets that point back to it are left
             // out.
             ReviewDocument document;
             document.headSha = "abc";
             document.rereviewOf = d;
             return Labels::reviewHeading(document);
         },
         "Re-review — head `abc`", "Re-review — head `abc` (navazuje na `boom`)"},
    };
    for (const Maker& maker : makers) {
        // The blanks are the same ones the lead-ins are tested with, so both kinds of label have
        // to agree on what shows nothing.
        for (const std::string& blank : blanks)
            EXPECT_EQ(maker.text(blank), maker.alone) << maker.what << ": \"" << blank << "\"";
        EXPECT_EQ(maker.text(detail), maker.withIt) << maker.what;
    }
}
