/*
 * Feeds arbitrary bytes to the readers of the core library and checks what comes back. A target
 * views its input as text through `bytes`, then either just calls the code, which must not crash
 * or throw unexpectedly, or states properties with `require`, which throws PropertyViolation for
 * the harness to report. Exceptions that mean rejected input are absorbed by `expectingRejection`,
 * `json` or a local handler; others leave the target and count as findings. The time is a fixed
 * instant and the functions keep no state of their own, so a finding can be repeated from its
 * bytes. `targets` exposes the table that joins names to functions.
 */
#include "fuzz_targets.h"
#include "launchctl_targets.h"

#include "core/accounts_report.h"
#include "core/bot_settings.h"
#include "core/manual_review.h"
#include "core/mr_search.h"
#include "core/own_merge_request.h"
#include "core/project_scope.h"
#include "core/rereview_candidate.h"
#include "core/subscription_profile.h"
#include "core/tickets_summary.h"
#include "core/usage_display.h"
#include "core/brief_template.h"
#include "core/model_catalog.h"
#include "core/projects_config.h"
#include "core/status_report.h"
#include "core/watched_project.h"
#include "core/bot_state.h"
#include "core/claude_login.h"
#include "core/cli_reports.h"
#include "core/config_document.h"
#include "core/date.h"
#include "core/dry_run_report.h"
#include "core/inline_markdown.h"
#include "core/isolated_text.h"
#include "core/jira_token.h"
#include "core/json_members.h"
#include "core/json_value.h"
#include "core/launch_agent_plist.h"
#include "core/log_record.h"
#include "core/merge_request_detail.h"
#include "core/model_override.h"
#include "core/override_document.h"
#include "core/project_choices.h"
#include "core/project_identity.h"
#include "core/provider_status.h"
#include "core/provider_usage.h"
#include "core/publish_outcome.h"
#include "core/reset_time.h"
#include "core/review_document.h"
#include "core/review_refusal.h"
#include "core/run_log.h"
#include "core/run_record.h"
#include "core/text.h"
#include "core/update_feed.h"
#include "core/update_requirement.h"
#include "core/usage_ledger.h"

#include <array>
#include <map>
#include <set>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline::Fuzz {

namespace {

// A view of the fuzzer's buffer, not a copy, so it is valid only during the call. The bytes may
// include zeros, need not be UTF-8 and have no terminator after them.
std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// `what` states the rule that should hold, not the failure; the harness prints it after "property
// violated".
void require(bool holds, const char* what) {
    if (!holds) throw PropertyViolation{what};
}

// The readers report bad input with these; anything else escapes and counts
// as a finding.
template <class F> void expectingRejection(F&& read) {
    // Error types derived from these two are absorbed as well. `std::out_of_range` and
    // `std::bad_optional_access` derive from neither, so a careless access inside a reader still
    // surfaces.
    try {
        read();
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
}

// Turns text that is not JSON into an empty optional. Only JSONParseError is treated that way;
// another exception from the parser is a finding.
std::optional<JSONValue> json(std::string_view text) {
    try {
        return JSONValue::parse(text);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

// A fixed instant, so that runs are reproducible.
Date fixedNow() {
    return Date(std::chrono::seconds(1'767'225'600)); // 2026-01-01T00:00:00Z
}

// The input itself may be spaced or escaped differently from what the writer produces, so it is
// not compared with `written`. The checks start from the first written form: it must parse, equal
// the value and be written the same way again.
void jsonValue(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    const std::string written = value->serialized();
    std::optional<JSONValue> again = json(written);
    require(again.has_value(), "written JSON parses");
    require(*again == *value, "written JSON parses to an equal value");
    require(again->serialized() == written, "writing is stable");
}

// Covers the values that `parseLines` returns; each must survive being written and parsed alone.
void jsonLines(const std::uint8_t* data, std::size_t size) {
    for (const JSONValue& line : JSONValue::parseLines(bytes(data, size))) {
        require(json(line.serialized()).has_value(), "a line written again parses");
    }
}

// Reading the program may reject the input, but `jobRunning` stands outside the guard and so has
// to answer for whatever bytes it gets.
void launchAgentPlist(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] {
        const LaunchAgentPlist::Program program = LaunchAgentPlist::parse(bytes(data, size));
        (void)program.repoPath();
        (void)program.runs("scripts/run.sh", "/usr/bin/node");
    });
    (void)LaunchAgentPlist::jobRunning(bytes(data, size));
}

// Uses two routes to a record: converting each parsed line directly, and the search for recent
// errors. Every record obtained must be able to give its summary.
void logRecords(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    for (const JSONValue& line : JSONValue::parseLines(text)) {
        if (auto record = LogRecord::from(line)) (void)record->summary();
    }
    // The window is 30 years of 365 days in seconds. Counted back from the fixed now it reaches
    // January 1996, so ordinary log dates fall inside it.
    for (const LogRecord& record : LogTail::recentErrors(text, fixedNow(), 86'400.0 * 365 * 30)) {
        (void)record.summary();
    }
}

// Neither parser is guarded here: damaged state has to be handled without an exception.
void botState(const std::uint8_t* data, std::size_t size) {
    (void)BotState::parse(bytes(data, size));
    (void)LimitNotice::parse(bytes(data, size));
}

// All three readers get the same text, so each also meets output that is meant for the others.
// None of them may throw.
void refusals(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    (void)ReviewRefusal::parseStderr(text);
    (void)ReviewCapRefusal::parseStderr(text);
    (void)ReviewStartRefusal::parseStderr(text);
}

void cliReports(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    // Each parser has its own guard; within a shared one, the first rejection would keep the input
    // from the parsers after it.
    expectingRejection([&] { (void)DryRunReport::parse(text); });
    expectingRejection([&] { (void)ConfigValidation::parse(text); });
    expectingRejection([&] { (void)NotificationTestReport::parse(text); });
    expectingRejection([&] { (void)WhoAmI::parse(text); });
    expectingRejection([&] { (void)ProjectChoices::parse(text); });
}

void providerStatus(const std::uint8_t* data, std::size_t size) {
    // A report that parses is evaluated with the flag both ways, so both branches see the same
    // provider data.
    expectingRejection([&] {
        const ProviderStatusReport report = ProviderStatusReport::parse(bytes(data, size));
        (void)CodexReadiness::evaluate(report.codex, true);
        (void)CodexReadiness::evaluate(report.codex, false);
        (void)CodexReadiness::warning(report.codex);
        (void)report.codex.hostCommand();
    });
}

void logins(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)ClaudeLogin::parse(bytes(data, size)); });
    expectingRejection([&] { (void)ClaudeLogin::requestOutcome(bytes(data, size)); });
}

// Parsing a history is not allowed to throw. The records that come out are then summed for the
// first and the second pass.
void runRecords(const std::uint8_t* data, std::size_t size) {
    const std::vector<RunRecord> runs = RunsLog::parse(bytes(data, size));
    (void)RunsLog::passCostsByKey(runs, 1);
    (void)RunsLog::passCostsByKey(runs, 2);
}

void runLog(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    // Five years of 365 days before the fixed now, which is 2 January 2021. The first call below
    // sets a head, a start and an end with a limit of 500; the second leaves those out, has an
    // empty project and keeps at most 3.
    const Date start = fixedNow() - std::chrono::hours(24 * 365 * 5);
    (void)RunLog::lines(text, 42, "group/app", std::string("abcdef123456"), start, fixedNow(), std::nullopt, 500);
    (void)RunLog::lines(text, 7, "", std::nullopt, std::nullopt, std::nullopt, fixedNow(), 3);
}

void mergeRequestDetail(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)MergeRequestDetail::parse(bytes(data, size)); });
}

// The reader is tried on the whole value and on its "review" member, so a bare document and a
// wrapped one both get through to it.
void reviewDocument(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    (void)ReviewDocument::from(value);
    if (const JSONValue* review = value->find("review")) (void)ReviewDocument::from(review);
}

// True when the text has a character that could be markup. Such a character may still turn out to
// be plain text, so the caller claims something only for texts without any.
bool hasMarkers(std::string_view text) {
    return text.find_first_of("\\`<[]*_~") != std::string_view::npos;
}

void inlineMarkdown(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const StyledText runs = InlineMarkdown::attributed(text);
    const std::string plain = InlineMarkdown::plainText(runs);
    // Text that is not valid UTF-8 must come back byte for byte, and the checks on runs below are
    // not applied to it.
    if (!isValidUTF8(text)) {
        require(plain == text, "text that cannot be parsed comes back unchanged");
        return;
    }
    if (!hasMarkers(text)) require(plain == text, "text without markers keeps every character");
    // The list of runs has to be in its shortest form: no run without text, and no two neighbours
    // of one style. The first run has no neighbour before it, hence the test for zero.
    for (std::size_t k = 0; k < runs.size(); ++k) {
        require(!runs[k].text.empty(), "no empty runs");
        require(k == 0 || !runs[k].sameStyle(runs[k - 1]), "equal neighbours are merged");
    }
}

// The first byte chooses how the process ended and the rest is its output, so one input covers
// both. Empty input has no such byte and is skipped.
void publishOutcome(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    ProcessEnding ending{ProcessEnding::Exited{0}};
    // For example 5 leaves remainder 1 and gives exit code 5, and 34 leaves 2 and gives signal 2.
    // Codes in the second case are odd and signals in the third are even but not multiples of
    // four, so neither can be zero.
    switch (data[0] % 4) {
    case 0: ending.value = ProcessEnding::Exited{0}; break;
    case 1: ending.value = ProcessEnding::Exited{data[0]}; break;
    case 2: ending.value = ProcessEnding::Signaled{data[0] % 32}; break;
    default: ending.value = ProcessEnding::TimedOut{120}; break;
    }
    expectingRejection([&] { (void)PublishOutcome::parse(bytes(data + 1, size - 1), ending); });
}

// The same text is read as a ledger for both providers and also as one JSON value. When it is not
// JSON, `parseAll` gets an empty optional and has to cope with that.
void usage(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    for (Provider provider : {Provider::claude, Provider::codex}) {
        const std::vector<UsageEntry> entries = UsageLedger::entries(text, provider);
        (void)UsageLedger::reviewSpend(entries);
        for (const UsageEntry& entry : entries) {
            (void)entry.latest();
            (void)entry.batch();
            (void)ProviderUsage::fromClaudeEntry(entry);
        }
    }
    (void)UsageLedger::latestReadings(JSONValue::parseLines(text));
    (void)ProviderUsage::parseAll(json(text));
}

void resetTime(const std::uint8_t* data, std::size_t size) {
    (void)ResetTime::parse(bytes(data, size), fixedNow());
}

// Any date the parser accepts must also be printable. The result is not compared with the input.
void isoDate(const std::uint8_t* data, std::size_t size) {
    if (auto date = ISODate::parse(bytes(data, size))) (void)ISODate::format(*date);
}

// Compares the parsed references rather than the texts: parse, write, parse again must lead back
// to the same project and number.
void mergeRequestKey(const std::uint8_t* data, std::size_t size) {
    const std::optional<MergeRequestRef> ref = MergeRequestKey::parse(bytes(data, size));
    if (!ref) return;
    const std::string key = MergeRequestKey::string(ref->project, ref->iid);
    require(MergeRequestKey::parse(key) == ref, "a key written from a parsed key reads the same");
}

void configEdits(const std::uint8_t* data, std::size_t size) {
    JSONValue document;
    try {
        document = ConfigDocument::parse(bytes(data, size));
    } catch (const std::runtime_error&) {
        return;
    }
    // The paths differ in depth and may be present, absent or cut short by a value of another type
    // in the parsed document. Replacing "projects" also puts a number where a list may be.
    const std::array<JSONValue::Path, 4> paths = {
        JSONValue::Path{"claude", "pass2", "budgetUsd", "opus"},
        JSONValue::Path{"projects"},
        JSONValue::Path{"claude", "pass1", "model"},
        JSONValue::Path{"intervalMinutes"},
    };
    for (const JSONValue::Path& path : paths) {
        // Each edit is applied to the parsed document, not to the previous result, so a failure
        // involves one path only. An empty optional as the new value means removal.
        const JSONValue set = ConfigDocument::applying(document, {ConfigChange{path, JSONValue::fromInt(5)}});
        require(json(ConfigDocument::render(set)).has_value(), "an edited document renders as JSON");
        const JSONValue removed = ConfigDocument::applying(document, {ConfigChange{path, std::nullopt}});
        require(json(ConfigDocument::render(removed)).has_value(), "a document with a removal renders as JSON");
        (void)OverrideDocument::removingAndPruning(path, document);
    }
}

// Overrides are read from the value itself and, if it is an object, from each member. The object
// test comes first because only an object has members to walk.
void modelOverrides(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    (void)ModelOverride::read(*value);
    (void)CodexOverride::read(*value);
    if (value->isObject()) {
        for (auto [key, member] : value->members()) {
            (void)ModelOverride::read(member);
            (void)CodexOverride::read(member);
        }
    }
}

void accounts(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)AccountsReport::parse(bytes(data, size)); });
    // Runs even when the report was rejected above. `from` is unguarded and so must accept any
    // JSON value without throwing.
    if (const std::optional<JSONValue> value = json(bytes(data, size))) (void)ProjectAccount::from(*value);
}

// The message is built from the result as parsed and again after masking a token, so both forms
// must be printable for any accepted input.
void jiraToken(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] {
        const JiraTokenResult result = JiraTokenResult::parse(bytes(data, size));
        (void)result.message();
        (void)result.maskingToken("secret-token").message();
    });
}

// `UpdateRequirement::from` receives the optional itself and so also meets the empty case; the
// feed's address is looked up only when there is a value.
void updates(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    (void)UpdateRequirement::from(value);
    if (value) (void)UpdateFeed::url(&*value);
}

void statusReport(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)StatusReport::parse(bytes(data, size)); });
}

void modelCatalog(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)ModelCatalog::parse(bytes(data, size)); });
}

// Works in two stages. First every reader is tried on any JSON value, where rejection is fine.
// Then, if the text is accepted as a configuration document, the watched list is read, applied
// unchanged and compared with what was there.
void projectsConfig(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    expectingRejection([&] { (void)ProjectsConfig::shape(*value); });
    expectingRejection([&] { (void)ProjectsConfig::homeHost(*value); });
    expectingRejection([&] { (void)ProjectsConfig::accounts(*value); });
    expectingRejection([&] { (void)ProjectsConfig::listsAccounts(*value); });
    expectingRejection([&] { (void)ProjectsConfig::watched(*value, "group/app"); });

    // An unchanged list written back changes no byte of the file.
    JSONValue config;
    try {
        config = ConfigDocument::parse(bytes(data, size));
    } catch (const std::runtime_error&) {
        return;
    }
    // No guard from here on: the document has been accepted, so an exception while reading its
    // list leaves the target as a finding.
    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "group/app");
    JSONValue written;
    try {
        written = ProjectsConfig::apply(projects, "group/app", config);
    } catch (const ProjectsConfigError&) {
        // Other exception types are not handled and so surface as they are.
        throw PropertyViolation{"an unchanged list is refused"};
    }
    const std::string before = ConfigDocument::render(config);
    const std::string after = ConfigDocument::render(written);
    // With the old shape, or with a "projects" array already present, applying the same list must
    // be a complete no-op.
    if (ProjectsConfig::shape(config) == ProjectsConfig::Shape::old || arrayMember(config, "projects")) {
        require(after == before, "an unchanged list writes the document it read");
        // Byte equality can be asked only if rendering reproduces the input. A file with other
        // spacing, for instance, is compared in its rendered form alone.
        if (before == bytes(data, size)) require(after == bytes(data, size), "an unchanged file keeps every byte");
    } else {
        // Without a "projects" array the list is written, and nothing else.
        require(written.removing({"projects"}) == config.removing({"projects"}),
                "writing the list touches nothing else");
    }
    // Holds in both cases above: even when the list is newly written, reading it must give back
    // what was applied.
    require(ProjectsConfig::watched(written, "group/app") == projects, "the written file watches the same list");
}

// One text serves as a template for each brief and as a typed list of branches. Neither use may
// throw.
void briefs(const std::uint8_t* data, std::size_t size) {
    for (const BriefTemplate::Brief& brief : BriefTemplate::briefs()) {
        (void)BriefTemplate::unknownPlaceholders(bytes(data, size), brief);
    }
    (void)WatchedProject::branches(bytes(data, size));
}

// The profile documents of the bot checkout, each one the input.
void subscriptionProfiles(const std::uint8_t* data, std::size_t size) {
    // Copied, because the loader below returns strings. It is declared before `library`, whose
    // loader refers to it, and so outlives it.
    const std::string text(bytes(data, size));
    const ProfileLibrary library([&](SubscriptionProfile) -> std::optional<std::string> { return text; });
    // A constant that parses, which is why it is dereferenced below without a test.
    const std::optional<JSONValue> example = json(R"({"post": {"mode": "shadow"}, "concurrency": 2})");
    for (SubscriptionProfile profile : allSubscriptionProfiles) {
        try {
            const BotSettings settings = library.settings(profile, BotSettings::defaults());
            (void)settings;
            const JSONValue config = library.newConfig(*example, "live", profile);
            require(json(ConfigDocument::render(config)).has_value(), "a new configuration renders as JSON");
        } catch (const ProfileError&) {
            // The error is accepted only if the library itself can report a profile it could not
            // read. A ProfileError without such a report is a violation.
            require(library.unreadProfile().has_value(), "a profile fails only while a document is missing");
        }
    }
    // A profile document is a configuration fragment too.
    if (const std::optional<JSONValue> value = json(text); value && value->isObject()) {
        (void)BotSettings::parse(*value);
    }
}

// A scope of two projects, the default one first.
ProjectScope fuzzScope() {
    ProjectScope scope;
    scope.defaultPath = "group/app";
    scope.reviewed = {"group/app", "group/lib"};
    return scope;
}

// The dry-run queue report and the lists made from it.
void queueLists(const std::uint8_t* data, std::size_t size) {
    // Declared outside the lambda so that it outlives the guard. After a rejection it is still
    // empty and the target ends.
    std::optional<DryRunReport> report;
    expectingRejection([&] { report = DryRunReport::parse(bytes(data, size)); });
    if (!report) return;
    const ProjectScope scope = fuzzScope();
    // With an empty run history, the rows and candidates come from the report and the fixed gate
    // alone.
    const std::vector<RunRecord> runs;
    const ManualStart::Gate gate{{}, 2, false, scope};
    const std::vector<DryRunReport::Entry> entries = report->entries({}, runs, scope);
    require(entries.size() == report->visible().size(), "one row per visible decision");
    // Together with the check above this fixes the bookkeeping: each visible decision has one row,
    // and each remaining one is counted as skipped.
    require(report->visible().size() + report->skippedCount() == report->decisions.size(),
            "visible and skipped decisions are all of them");
    (void)report->summary(entries);
    (void)report->eligible();
    (void)report->openCount();
    const std::vector<OwnMergeRequest> own = report->ownReviews(gate, runs);
    const std::vector<RereviewCandidate> rereviews = report->rereviews(gate, runs);
    require(own.size() <= report->decisions.size(), "no more own reviews than decisions");
    require(rereviews.size() <= report->decisions.size(), "no more re-review candidates than decisions");
    // The tab may count more than the queue rows, since the re-review candidates are passed in
    // too, but not fewer. A search can only lower that total.
    const std::int64_t all = report->queueTabCount(rereviews, MRSearch::none(), scope);
    require(all >= static_cast<std::int64_t>(entries.size()), "the tab counts every row without a search");
    require(report->queueTabCount(rereviews, MRSearch("app 4"), scope) <= all, "a search never adds rows");
    (void)DryRunReport::pending(report->humanReview, {}, std::string("group/app"));
    (void)DryRunReport::newest(report, std::nullopt);
}

// The first line is the typed search, the rest a dry-run report whose rows it
// filters (a fixed report when the rest is none).
void searchTerms(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = bytes(data, size);
    // For "app 4", a line break and then JSON, the search is "app 4" and the report is what
    // follows. Without a line break the whole input is the search, because `substr` takes
    // everything for `npos`, and the rest is empty.
    const std::size_t lineEnd = input.find('\n');
    const std::string_view typed = input.substr(0, lineEnd);
    const std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const MRSearch search(typed);
    // Input of blanks, for example, may give no terms; the search must then report itself
    // inactive.
    require(search.isActive() == !search.terms.empty(), "active exactly with terms");
    for (const MRSearch::Term& term : search.terms)
        require(term.kind != MRSearch::Term::Kind::number || !term.text.empty(), "a number term has digits");

    std::optional<DryRunReport> report;
    // Any standard exception leads to the fixed report, so the search is still exercised on real
    // rows. Which exceptions the parser may throw is tested by `queueLists`, not here.
    try {
        report = DryRunReport::parse(rest);
    } catch (const std::exception&) {
        report = DryRunReport::parse(R"({"decisions": [
            {"iid": 42, "author": "jana", "title": "Opravit přihlášení", "action": "go", "reason": "eligible"},
            {"project": "group/lib", "iid": 7, "author": "petr", "title": "Café ü", "action": "wait", "reason": "draft"}]})");
    }
    const ProjectScope scope = fuzzScope();
    const std::vector<DryRunReport::Decision>& rows = report->decisions;
    // Three ways of asking must agree: the number of filtered rows equals `count`, each filtered
    // row satisfies `matches`, and a search without terms lets all rows through.
    const auto kept = search.filter(rows, scope);
    require(static_cast<std::int64_t>(kept.size()) == search.count(rows, scope), "filter and count agree");
    require(kept.size() <= rows.size(), "a search never adds rows");
    for (const DryRunReport::Decision& row : kept) require(search.matches(row, scope), "every kept row matches");
    if (!search.isActive()) require(kept.size() == rows.size(), "no terms keep every row");
    (void)search.filter(report->errors, scope);
    (void)search.filter(report->humanReview, scope);
}

// The tickets line of each project: the input as the bot's status report,
// with the runs of a fixed log, and its text as a path.
void ticketsSummary(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    (void)TicketsSummary::tilde(text, "/home/jana");
    (void)TicketsSummary::tilde(text, "");
    (void)TicketsSummary::linearKey(TicketsSummary::Key::file(std::string(text), true), "/home/jana");
    (void)TicketsSummary::jiraToken(TicketsSummary::Key::file(std::string(text), std::nullopt), "/home/jana");
    (void)TicketsSummary::lastTickets(RunsLog::parse(text), "group/app");

    // The calls above need only text and have run by now; the sentences below need a status report
    // that was accepted.
    std::optional<StatusReport> report;
    expectingRejection([&] { report = StatusReport::parse(text); });
    if (!report) return;
    std::vector<ProjectTickets> reported;
    for (const StatusReport::ReviewedProject& project : report->reviewedProjects)
        if (auto tickets = project.reportedTickets()) reported.push_back(std::move(*tickets));
    // Collected over all projects before any sentence is made, because each sentence gets the same
    // set of sites.
    const std::set<std::string> sites = TicketsSummary::sitesWithStoredToken(reported);
    const TicketsSummary::LinearSection linear = report->linearSection();
    const std::vector<WatchedProjectTickets> drafts = {
        WatchedProjectTickets::inherited(), WatchedProjectTickets::none(),
        WatchedProjectTickets::team("ENG", std::string("/home/jana/linear.key"))};
    // Every project is combined with each of the three drafts. The first call passes the optional
    // facts, the second leaves them empty, so the wording has to work with and without them.
    for (const StatusReport::ReviewedProject& project : report->reviewedProjects) {
        for (const WatchedProjectTickets& draft : drafts) {
            (void)TicketsSummary::sentence(draft, draft, true, project.reportedTickets(), linear, sites,
                                           std::string("ENG-12"), "/home/jana");
            (void)TicketsSummary::sentence(draft, std::nullopt, false, std::nullopt, linear, sites, std::nullopt,
                                           "/home/jana");
        }
    }
}

// The usage rows: the input as usage.jsonl and as the status report's
// "usageByProvider", shown against a fixed now.
void usageDisplay(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const std::set<Provider> revealed = UsageProviders::parseRevealed(text);
    // Arbitrary text may name nothing usable, so the sets are compared and not the text: what is
    // written from a set must read back as that set.
    require(UsageProviders::parseRevealed(UsageProviders::serialize(revealed)) == revealed,
            "revealed providers read back as written");
    (void)UsageProviders::listing(std::nullopt, revealed, revealed);
    (void)UsageProviders::listing(std::set<Provider>{Provider::claude}, revealed, {Provider::codex});
    (void)ClaudeResetText::instant(std::string(text), fixedNow());

    std::map<Provider, ProviderUsage> usages = ProviderUsage::parseAll(json(text));
    // Where both sources know a provider, the reading from the ledger replaces the one from the
    // status report.
    for (auto& [provider, usage] : UsageLedger::latestReadings(JSONValue::parseLines(text)))
        usages.insert_or_assign(provider, usage);
    // Reset wordings found in a reading go back through the parser of such wordings, which has to
    // take whatever text the entry contained.
    for (const UsageEntry& entry : UsageLedger::entries(text, Provider::claude)) {
        if (auto reading = entry.latest()) {
            for (const auto& [kind, wording] : ClaudeResetText::wordings(*reading))
                (void)ClaudeResetText::instant(wording, fixedNow());
        }
    }
    for (const auto& [provider, usage] : usages) {
        const bool stale = UsageFreshness::isStale(usage.measuredAt, fixedNow());
        for (const ProviderUsage::Window& window : usage.windows) {
            // Each window is shown without a cap and with one of 80, whatever share the input
            // claims to have used.
            for (std::optional<std::int64_t> cap : {std::optional<std::int64_t>(), std::optional<std::int64_t>(80)}) {
                (void)UsageWindowNote::of(window, cap, fixedNow());
                const UsageRowState row(window, cap, stale, usage.measuredAt, fixedNow());
                // Must hold even if the input reports a negative use or one above 100 percent. A
                // NaN fails both comparisons and so breaks the property too.
                require(row.left >= 0 && row.left <= 1, "the share left is a share");
            }
        }
    }
}

// The code points of well-formed UTF-8, decoded here on their own; a text
// that is not well-formed breaks the property named.
std::vector<char32_t> scalars(std::string_view text, const char* what) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length. C0 and C1 could only start overlong forms, F5 and above
        // would pass U+10FFFF, and 80 to BF are continuation bytes; all of these give 0 and fail
        // the check below.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                           : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                            : 0;
        require(length != 0 && at + length <= text.size(), what);
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E2 80 AE the value goes from 0x2 to 0x80 to 0x202E.
        char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            require((next & 0xC0) == 0x80, what);
            value = (value << 6) | (next & 0x3F);
        }
        // The smallest value that needs each length, indexed by length. It rejects overlong forms:
        // E0 80 80 decodes to 0, below 0x800. Surrogates and values past U+10FFFF are refused as
        // well.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        require(value >= least[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF), what);
        out.push_back(value);
        at += length;
    }
    return out;
}

// The embeddings and overrides with their closing U+202C, and the isolates with their closing
// U+2069. These open or close a stretch of text, unlike the marks below.
bool isDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Marks act as single invisible characters and have nothing to close, so
// `withoutDirectionControls` is expected to keep them.
bool isDirectionMark(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F;
}

// The two control ranges and DEL. U+2028 and U+2029 are not among them, so checks that forbid
// breaks name those separately.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A paragraph separator of the bidirectional algorithm.
bool endsParagraph(char32_t c) {
    // U+2028 is absent on purpose: it separates lines inside a paragraph and does not end the open
    // embeddings.
    return c == '\n' || c == '\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// `drop` returns true for what is left out. It is a plain function pointer, so a lambda passed
// here cannot capture anything.
std::vector<char32_t> kept(const std::vector<char32_t>& text, bool (*drop)(char32_t)) {
    std::vector<char32_t> out;
    for (char32_t c : text)
        if (!drop(c)) out.push_back(c);
    return out;
}

// The predicate is negated because `kept` drops what it matches; what remains is the sequence of
// controls and marks.
std::vector<char32_t> directionOnly(const std::vector<char32_t>& text) {
    return kept(text, [](char32_t c) { return !isDirectionControl(c) && !isDirectionMark(c); });
}

// The direction controls and marks written whole in the bytes, in order.
// Their lead bytes (E2, D8) are never a continuation byte, so each one found
// here is a character of the text however the bytes around it are formed;
// any other in a form of the text was made of bytes that were not one.
std::vector<char32_t> literalDirection(std::string_view text) {
    std::vector<char32_t> out;
    // Written as `at + 1 < size` so that empty text does not wrap around below zero. The
    // three-byte case tests for its third byte itself.
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
        if (byte(0) == 0xD8 && byte(1) == 0x9C) {
            out.push_back(0x061C);
        } else if (byte(0) == 0xE2 && at + 2 < text.size()) {
            // E2 81 A6 gives 0x2000 + 0x40 + 0x26 = U+2066. Second bytes 80 and 81 cover U+2000 to
            // U+207F, where all the three-byte controls and marks lie.
            const char32_t c = 0x2000 + ((byte(1) & 0x3F) << 6) + (byte(2) & 0x3F);
            if ((byte(1) == 0x80 || byte(1) == 0x81) && (byte(2) & 0xC0) == 0x80 &&
                (isDirectionControl(c) || isDirectionMark(c)))
                out.push_back(c);
        }
    }
    return out;
}

// Outside text made fit to show (isolated_text.h): every form is well-formed
// UTF-8, leaves out what it promises to, keeps every direction control and
// mark written in the bytes that it does not promise to leave out, and makes
// no new one of the bytes around what it left out; an isolate closes, within
// each paragraph, all that it opens.
void outsideText(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    // Taken from the raw bytes without using the code under test; the direction characters of the
    // forms below are measured against it.
    const std::vector<char32_t> written = literalDirection(text);
    const std::vector<char32_t> input = scalars(repairedUTF8(text), "repaired text is UTF-8");
    // Guards against a repair that joins the bytes on either side of a removed one into a new
    // control, as well as against losing one that was there.
    require(directionOnly(input) == written, "repairing keeps the direction controls and makes none");

    const std::vector<char32_t> line = scalars(oneLine(text), "one line is UTF-8");
    for (char32_t c : line) require(!isControl(c) && c != 0x2028 && c != 0x2029, "one line has no control or break");
    require(directionOnly(line) == written, "one line keeps the direction controls and makes none");

    const std::vector<char32_t> lines = scalars(outsideLines(text), "lines are UTF-8");
    for (char32_t c : lines)
        require((!isControl(c) || c == '\n' || c == '\t') && c != 0x2028 && c != 0x2029,
                "lines have no control but LF and tab");
    require(directionOnly(lines) == written, "lines keep the direction controls and make none");

    const std::vector<char32_t> plain = scalars(plainLine(text), "a plain line is UTF-8");
    for (char32_t c : plain)
        require(!isControl(c) && !isDirectionControl(c) && !isDirectionMark(c) && c != 0x2028 && c != 0x2029,
                "a plain line has no control, break or direction control");
    // Here the lambda names what to drop, the opposite sense to the one in `directionOnly`. The
    // two forms may differ in nothing but these characters.
    require(plain == kept(line, [](char32_t c) { return isDirectionControl(c) || isDirectionMark(c); }),
            "a plain line is one line without direction controls");

    const std::vector<char32_t> without = scalars(withoutDirectionControls(text), "without controls is UTF-8");
    // Compared with the repaired text, not with the single line, so line breaks and marks have to
    // survive.
    require(without == kept(input, isDirectionControl), "only the direction controls are left out");
    require(directionOnly(without) == kept(written, isDirectionControl),
            "without controls keeps the marks and makes none");

    // Each isolated form is paired with the text it must contain: the repaired input for the
    // whole, the single line for the line form. The pointers refer to the vectors above.
    const std::pair<std::string, const std::vector<char32_t>*> isolates[] = {{isolated(text), &input},
                                                                             {isolatedLine(text), &line}};
    for (const auto& [shown, source] : isolates) {
        const std::vector<char32_t> isolate = scalars(shown, "isolated text is UTF-8");
        // Open controls, innermost last: true for an isolate.
        std::vector<bool> open;
        // Follows the controls with a stack. U+2068, U+202B, U+202C, U+2069 pushes true, then
        // false, and pops them in reverse. The stack must be empty at each paragraph end, since an
        // embedding does not reach past it.
        for (char32_t c : isolate) {
            if (endsParagraph(c)) {
                require(open.empty(), "each paragraph closes what it opens");
            } else if (c == 0x202C) {
                // An embedding may not be closed from inside an isolate opened after it, so the
                // innermost entry has to be an embedding.
                require(!open.empty() && !open.back(), "a closing embedding closes an open one");
                open.pop_back();
            } else if (c == 0x2069) {
                require(!open.empty() && open.back(), "a closing isolate closes an open one");
                open.pop_back();
            } else if (isDirectionControl(c)) {
                // Only opening controls get here, as both closing ones are handled above. U+2066
                // to U+2068 push true, the embeddings and overrides false.
                open.push_back(c >= 0x2066);
            }
        }
        require(open.empty(), "the text closes what it opens");
        // Controls are removed from both sides, because isolating adds some of its own; all other
        // characters must match in order.
        require(kept(isolate, isDirectionControl) == kept(*source, isDirectionControl),
                "isolating changes nothing but direction controls");
    }
}

// The names are what the harness compares with TESSA_FUZZ_TARGET, so renaming one means changing
// the build that asks for it. The lookup takes the first match, which makes a second entry of the
// same name unreachable. The array's length follows from the list.
constexpr std::array kTargets = {
    Target{"json", jsonValue},
    Target{"json_lines", jsonLines},
    Target{"launch_agent_plist", launchAgentPlist},
    Target{"launchctl_job_plist", launchctlJobPlist},
    Target{"log_records", logRecords},
    Target{"bot_state", botState},
    Target{"refusals", refusals},
    Target{"cli_reports", cliReports},
    Target{"provider_status", providerStatus},
    Target{"logins", logins},
    Target{"run_records", runRecords},
    Target{"run_log", runLog},
    Target{"merge_request_detail", mergeRequestDetail},
    Target{"review_document", reviewDocument},
    Target{"inline_markdown", inlineMarkdown},
    Target{"publish_outcome", publishOutcome},
    Target{"usage", usage},
    Target{"reset_time", resetTime},
    Target{"iso_date", isoDate},
    Target{"merge_request_key", mergeRequestKey},
    Target{"config_edits", configEdits},
    Target{"model_overrides", modelOverrides},
    Target{"accounts", accounts},
    Target{"jira_token", jiraToken},
    Target{"updates", updates},
    Target{"status_report", statusReport},
    Target{"model_catalog", modelCatalog},
    Target{"projects_config", projectsConfig},
    Target{"briefs", briefs},
    Target{"subscription_profiles", subscriptionProfiles},
    Target{"queue_lists", queueLists},
    Target{"search_terms", searchTerms},
    Target{"tickets_summary", ticketsSummary},
    Target{"usage_display", usageDisplay},
    Target{"outside_text", outsideText},
};

} // namespace

// The span refers to an array with static storage, so callers may keep it or pointers into it for
// the life of the program.
std::span<const Target> targets() {
    return kTargets;
}

} // namespace tessaline::Fuzz
