/*
 * Composes the texts of the merge-request detail from run records, archived reviews and log
 * records. Small functions word one fact each, such as the kind, trigger, outcome or time of a
 * run, and the larger ones join them into headings, detail lines and notes. A later sending of a
 * run's comment is kept apart from the run's own outcome, and both its text and its tone are
 * derived from that second result. Outside error texts pass through helpers that avoid a dangling
 * colon or empty brackets. The current time and the calendar are passed in, so one set of
 * arguments dates all texts alike.
 */
#include "core/labels_detail.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/labels_run_error.h"
#include "core/labels_runs.h"
#include "core/numbers.h"
#include "core/text.h"

namespace tessaline::Labels {

namespace {

std::string shortCommit(std::string_view sha) {
    return prefixCharacters(sha, 9);
}

// The finish of the run, else its start, as a run time; "?" when neither is known.
std::string runTimeOf(const MergeRequestRun& run, Date now, const Calendar& calendar) {
    // Every note and heading that names a run takes its time from here, so the same run is dated
    // alike in all of them.
    if (auto at = run.record.listedAt()) return runTime(*at, now, calendar);
    return "?";
}

} // namespace

std::optional<std::string> mrState(const std::optional<MergeRequestState>& state) {
    if (!state) return std::nullopt;
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added state; a value outside the list falls through to the absent result below.
    switch (*state) {
    case MergeRequestState::opened:
        return "Otevřeno";
    case MergeRequestState::merged:
        return "Sloučeno";
    case MergeRequestState::closed:
        return "Zavřeno";
    case MergeRequestState::locked:
        return "Zamčeno";
    }
    return std::nullopt;
}

std::string mrStateHelp(const MergeRequestDetail::Header& header, Date now, const Calendar& calendar) {
    const std::optional<std::string> forge = header.forge;
    // Without a time the source is left out as well, even if the header is marked as refreshed.
    if (!header.stateAt) return "Stav " + requestWord(forge);
    std::string source = header.refreshed ? "stav " + fromForge(forge) : "stav podle posledního ticku";
    return source + ", " + runTime(*header.stateAt, now, calendar);
}

std::string shadowReviewNote(const std::optional<std::string>& forge) {
    return "Shadow: komentář se jen archivoval, do " + requestWord(forge) + " neodešel.";
}

std::string noReviewYetHint(const std::optional<std::string>& forge) {
    return "Bot " + thisRequest(forge) + " zatím nerecenzoval, nebo ho nechal bez komentáře.";
}

std::string neverReviewed(const std::optional<std::string>& forge) {
    return "Bot " + thisRequest(forge) + " zatím nerecenzoval.";
}

std::string openInBrowserHelp(const std::optional<std::string>& forge) {
    return "Otevře " + requestWord(forge) + " " + onForge(forge);
}

std::string refreshHelp(const std::optional<std::string>& forge) {
    return "Zeptá se " + forgeGenitive(forge) + " na stav " + requestWord(forge) +
           "; jinak bot čte jen své soubory";
}

std::string refreshFailed(std::string_view error, const std::optional<std::string>& forge) {
    // The error goes in as received; a blank one leaves just the sentence, without a colon.
    return leadIn("Stav " + fromForge(forge) + " se nepodařilo obnovit", error);
}

std::string detailReloadFailed(std::string_view error) {
    return leadIn("Detail se nepodařilo načíst znovu", error);
}

// The order of the tests decides. The outcome "rebased" wins over any kind, and "repost" and
// "rereview" win over the full flag, so a full re-review still reads "re-review". The flag matters
// for the remaining kinds: "review" with it gives "plné review", without it the kind itself.
std::string runKind(const MergeRequestRun& run) {
    const RunRecord& record = run.record;
    if (record.outcome == "rebased") return "rebase";
    if (!record.kind) return run.full ? "plné review" : "review";
    if (*record.kind == "repost") return "odeslání znovu";
    if (*record.kind == "rereview") return "re-review";
    if (run.full) return "plné review";
    return *record.kind;
}

std::optional<std::string> runTrigger(const std::optional<std::string>& trigger) {
    if (!trigger) return std::nullopt;
    if (*trigger == "manual") return "ručně";
    return *trigger; // "tick" reads the same
}

std::string runOrigin(const MergeRequestRun& run) {
    std::string text = runKind(run);
    // An unknown trigger also drops the separator, so the text is then the kind alone.
    if (auto trigger = runTrigger(run.trigger)) text += " · " + *trigger;
    return text;
}

std::string runHeading(const MergeRequestRun& run, Date now, const Calendar& calendar) {
    return runTimeOf(run, now, calendar) + " · " + runOrigin(run);
}

std::optional<std::string> publishedBy(const std::optional<std::string>& by) {
    // An absent optional compares unequal to a string, so it needs no test of its own and ends in
    // the absent result.
    if (by == "manual") return "ručně";
    if (by == "tick") return "tickem";
    return std::nullopt;
}

// Three outcomes get a wording that explains the failure inside a sentence, in place of the short
// table text: "superseded" reads as colleagues having been faster, not as "předběhnuto". Other
// outcomes use the table, and a code it lacks appears unchanged.
std::string publishFailure(const MergeRequestRun::Published& published) {
    std::string text;
    if (published.outcome == "superseded")
        text = "mezitím to stihli kolegové (schválení nebo review)";
    else if (published.outcome == "head_moved")
        text = "head se mezitím posunul";
    else if (published.outcome == "publish_failed")
        text = "forge komentář nepřijal";
    else
        text = outcome(published.outcome);
    // A blank error counts as none here, so the reason stands without brackets.
    if (auto error = nonBlank(published.error)) return bracketed(text, *error);
    return text;
}

// Without a later sending this is just the run's own outcome. With one, the text has two halves
// around an arrow. A shadow run whose sending by "manual" ended as "publish_failed" with the error
// "403" gives "shadow → odeslání (ručně) se nepovedlo: forge komentář nepřijal (403)".
std::string runOutcome(const MergeRequestRun& run, Date now, const Calendar& calendar) {
    const RunRecord& record = run.record;
    if (!run.published) return outcome(record.outcome);
    const MergeRequestRun::Published& published = *run.published;
    // The table text for "shadow" says the comment was not sent, which would contradict a
    // following "→ odesláno", so the bare word is used once a sending is recorded.
    std::string text = record.outcome == "shadow" ? "shadow" : outcome(record.outcome);
    std::optional<std::string> by = publishedBy(published.by);
    if (published.outcome == "posted") {
        text += " → odesláno";
        // Sender, time and approval are added independently; an unknown one is skipped together
        // with its space or comma.
        if (by) text += " " + *by;
        if (published.at) text += " " + atTime(*published.at, now, calendar);
        if (published.approved) text += ", approve odeslán";
        return text;
    }
    text += " → odeslání";
    if (by) text += " (" + *by + ")";
    return leadIn(text + " se nepovedlo", publishFailure(published));
}

// Must branch on the same outcomes as `runOutcome`, because the two are shown together as one
// part.
std::optional<PublishNotice::Tone> runOutcomeTone(const MergeRequestRun& run) {
    if (!run.published) return std::nullopt;
    const MergeRequestRun::Published& published = *run.published;
    if (published.outcome == "posted")
        return published.error ? PublishNotice::Tone::warning : PublishNotice::Tone::good;
    if (published.outcome == "publish_failed") return PublishNotice::Tone::bad;
    // Covers "superseded", "head_moved" and any code not known here: nothing was posted, but the
    // forge is not known to have refused it.
    return PublishNotice::Tone::warning;
}

std::vector<RunDetailPart> runDetailParts(const MergeRequestRun& run,
                                          const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                                          const Calendar& calendar) {
    // The order of the pushes is the order on screen. Commit and models are skipped when unknown,
    // while an unknown duration still takes its place as "–".
    std::vector<RunDetailPart> parts;
    if (run.record.headSha) parts.push_back({shortCommit(*run.record.headSha), std::nullopt});
    parts.push_back({runOutcome(run, now, calendar), runOutcomeTone(run)});
    parts.push_back({duration(run.duration()), std::nullopt});
    if (auto models = runModels(run.record, catalogs)) parts.push_back({std::move(*models), std::nullopt});
    return parts;
}

std::string runDetails(const MergeRequestRun& run, const std::vector<std::optional<ModelCatalog>>& catalogs,
                       Date now, const Calendar& calendar) {
    std::vector<std::string> texts;
    // Built from the same parts as the coloured line, so the plain text cannot drift from it; only
    // the tones are dropped. The parts are a temporary owned by this loop, which is why their
    // texts can be moved out.
    for (RunDetailPart& part : runDetailParts(run, catalogs, now, calendar))
        texts.push_back(std::move(part.text));
    return joinedTexts(texts, " · ");
}

std::string runEnding(const RunRecord& record) {
    std::string text = outcome(record.outcome);
    // The raw error is not shown directly but goes through `runError`, which words it for the
    // reader.
    if (record.error) text += " — " + runError(*record.error);
    return text;
}

std::string runWithoutReview(const MergeRequestRun& run, Date now, const Calendar& calendar) {
    return "Běh z " + runTimeOf(run, now, calendar) + " review nemá: " + runEnding(run.record) + ".";
}

std::string newerRunsWithoutReview(const std::vector<MergeRequestRun>& runs, Date now,
                                   const Calendar& calendar) {
    // Must come before `front()`, which is undefined on an empty vector.
    if (runs.empty()) return "";
    // Relies on the caller's order, newest first; with another order the sentence would describe
    // the wrong run as the last one.
    const MergeRequestRun& newest = runs.front();
    if (runs.size() == 1)
        return "Novější běh (" + runTimeOf(newest, now, calendar) +
               ") review nemá: " + runEnding(newest.record) + ".";
    // From two runs on the count stands in brackets, so the noun needs no form chosen by number.
    // Only the newest run's ending is told: "Novější běhy (3) review nemají; poslední (14:05):
    // selhalo."
    return "Novější běhy (" + formatInteger(static_cast<std::int64_t>(runs.size())) +
           ") review nemají; poslední (" + runTimeOf(newest, now, calendar) +
           "): " + runEnding(newest.record) + ".";
}

std::string olderRunNote(const MergeRequestRun& newest, const std::optional<std::string>& forge, Date now,
                         const Calendar& calendar) {
    return "Starší běh. Poslední běh " + requestWord(forge) + " je z " + runTimeOf(newest, now, calendar) +
           ".";
}

std::string reviewOfEarlierHead(std::string_view reviewed, std::string_view current,
                                const std::optional<std::string>& forge) {
    // Both hashes are cut to the same length so that they can be compared by eye. Whether they
    // differ is not checked here; the caller decides when the note applies.
    return "Review se týká hlavy " + shortCommit(reviewed) + ", " + requestWord(forge) + " je teď na " +
           shortCommit(current) + ".";
}

std::optional<std::string> verdict(const std::optional<std::string>& recommendation) {
    if (!recommendation) return std::nullopt;
    if (*recommendation == "APPROVE") return "Approve";
    if (*recommendation == "HOLD") return "Hold";
    // An unlisted recommendation is shown as written, and since the comparison is exact, "approve"
    // in lower case counts as unlisted.
    return *recommendation;
}

std::optional<VerdictBadge> verdictBadge(const std::optional<std::string>& recommendation,
                                         bool approveWithheld) {
    using Kind = VerdictBadge::Kind;
    if (!recommendation) return std::nullopt;
    // The withheld flag changes only an APPROVE, which then takes the colour kind of a hold but
    // keeps its own text. A HOLD or any other recommendation ignores the flag.
    if (*recommendation == "APPROVE")
        return approveWithheld ? VerdictBadge{"Approve odložen", Kind::hold}
                               : VerdictBadge{"Approve", Kind::approve};
    if (*recommendation == "HOLD") return VerdictBadge{"Hold", Kind::hold};
    return VerdictBadge{*recommendation, Kind::neutral};
}

std::optional<VerdictBadge> verdictBadge(const MergeRequestRun& run) {
    // Text and flag come from the same run, so a caller cannot pair one run's recommendation with
    // another's flag.
    return verdictBadge(run.recommendation(), run.approveWithheld);
}

std::string severity(const ReviewDocument::Severity& severity) {
    using Kind = ReviewDocument::Severity::Kind;
    switch (severity.kind()) {
    case Kind::p1:
        return "P1";
    case Kind::p2:
        return "P2";
    case Kind::p3:
        return "P3";
    case Kind::nit:
        return "Nit";
    case Kind::question:
        return "Otázka";
    // Leaves the switch for the return below, which gives back the code the review carried.
    case Kind::other:
        break;
    }
    return severity.otherCode();
}

std::string reviewHeading(const ReviewDocument& document) {
    // The presence of an earlier commit alone makes this a re-review, even if its text is blank;
    // the bracketed reference further down needs visible text.
    std::string text = document.rereviewOf ? "Re-review" : "Code review";
    auto head = nonBlank(document.headSha);
    // Without a head commit the heading ends here, and the earlier commit is not mentioned either.
    if (!head) return text;
    text += " — head `" + *head + "`";
    if (auto earlier = nonBlank(document.rereviewOf); earlier && !showsNothing(*earlier))
        text += " (navazuje na `" + *earlier + "`)";
    return text;
}

std::string closedHeading(const ReviewDocument::Closed& closed) {
    // A blank hash is treated like an absent one, so no empty pair of backticks appears.
    if (auto sha = nonBlank(closed.sha)) return "Uzavřeno v `" + *sha + "`";
    return "Uzavřeno";
}

std::string logMessage(const LogRecord& record) {
    std::string text = record.msg;
    // The pass is added before the error so that it belongs to the message: "Chyba", pass 1 and
    // "timeout" give "Chyba (pass 1): timeout".
    if (record.pass) text += " (pass " + formatInteger(*record.pass) + ")";
    if (record.errorMessage) return leadIn(text, *record.errorMessage);
    return text;
}

} // namespace tessaline::Labels
