#include "fuzz_targets.h"

#include "core/accounts_report.h"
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
#include "core/jira_token.h"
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
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tessaline::Fuzz {

namespace {

std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void require(bool holds, const char* what) {
    if (!holds) throw PropertyViolation{what};
}

// The readers report bad input with these; anything else escapes and counts
// as a finding.
template <class F> void expectingRejection(F&& read) {
    try {
        read();
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
}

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

void jsonValue(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    const std::string written = value->serialized();
    std::optional<JSONValue> again = json(written);
    require(again.has_value(), "written JSON parses");
    require(*again == *value, "written JSON parses to an equal value");
    require(again->serialized() == written, "writing is stable");
}

void jsonLines(const std::uint8_t* data, std::size_t size) {
    for (const JSONValue& line : JSONValue::parseLines(bytes(data, size))) {
        require(json(line.serialized()).has_value(), "a line written again parses");
    }
}

void launchAgentPlist(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] {
        const LaunchAgentPlist::Program program = LaunchAgentPlist::parse(bytes(data, size));
        (void)program.repoPath();
        (void)program.runs("scripts/run.sh", "/usr/bin/node");
    });
    (void)LaunchAgentPlist::jobRunning(bytes(data, size));
}

void logRecords(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    for (const JSONValue& line : JSONValue::parseLines(text)) {
        if (auto record = LogRecord::from(line)) (void)record->summary();
    }
    for (const LogRecord& record : LogTail::recentErrors(text, fixedNow(), 86'400.0 * 365 * 30)) {
        (void)record.summary();
    }
}

void botState(const std::uint8_t* data, std::size_t size) {
    (void)BotState::parse(bytes(data, size));
    (void)LimitNotice::parse(bytes(data, size));
}

void refusals(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    (void)ReviewRefusal::parseStderr(text);
    (void)ReviewCapRefusal::parseStderr(text);
    (void)ReviewStartRefusal::parseStderr(text);
}

void cliReports(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    expectingRejection([&] { (void)DryRunReport::parse(text); });
    expectingRejection([&] { (void)ConfigValidation::parse(text); });
    expectingRejection([&] { (void)NotificationTestReport::parse(text); });
    expectingRejection([&] { (void)WhoAmI::parse(text); });
    expectingRejection([&] { (void)ProjectChoices::parse(text); });
}

void providerStatus(const std::uint8_t* data, std::size_t size) {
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

void runRecords(const std::uint8_t* data, std::size_t size) {
    const std::vector<RunRecord> runs = RunsLog::parse(bytes(data, size));
    (void)RunsLog::passCostsByKey(runs, 1);
    (void)RunsLog::passCostsByKey(runs, 2);
}

void runLog(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const Date start = fixedNow() - std::chrono::hours(24 * 365 * 5);
    (void)RunLog::lines(text, 42, "group/app", std::string("abcdef123456"), start, fixedNow(), std::nullopt, 500);
    (void)RunLog::lines(text, 7, "", std::nullopt, std::nullopt, std::nullopt, fixedNow(), 3);
}

void mergeRequestDetail(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] { (void)MergeRequestDetail::parse(bytes(data, size)); });
}

void reviewDocument(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    (void)ReviewDocument::from(value);
    if (const JSONValue* review = value->find("review")) (void)ReviewDocument::from(review);
}

bool hasMarkers(std::string_view text) {
    return text.find_first_of("\\`<[]*_~") != std::string_view::npos;
}

void inlineMarkdown(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = bytes(data, size);
    const StyledText runs = InlineMarkdown::attributed(text);
    const std::string plain = InlineMarkdown::plainText(runs);
    if (!isValidUTF8(text)) {
        require(plain == text, "text that cannot be parsed comes back unchanged");
        return;
    }
    if (!hasMarkers(text)) require(plain == text, "text without markers keeps every character");
    for (std::size_t k = 0; k < runs.size(); ++k) {
        require(!runs[k].text.empty(), "no empty runs");
        require(k == 0 || !runs[k].sameStyle(runs[k - 1]), "equal neighbours are merged");
    }
}

void publishOutcome(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    ProcessEnding ending{ProcessEnding::Exited{0}};
    switch (data[0] % 4) {
    case 0: ending.value = ProcessEnding::Exited{0}; break;
    case 1: ending.value = ProcessEnding::Exited{data[0]}; break;
    case 2: ending.value = ProcessEnding::Signaled{data[0] % 32}; break;
    default: ending.value = ProcessEnding::TimedOut{120}; break;
    }
    expectingRejection([&] { (void)PublishOutcome::parse(bytes(data + 1, size - 1), ending); });
}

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

void isoDate(const std::uint8_t* data, std::size_t size) {
    if (auto date = ISODate::parse(bytes(data, size))) (void)ISODate::format(*date);
}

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
    const std::array<JSONValue::Path, 4> paths = {
        JSONValue::Path{"claude", "pass2", "budgetUsd", "opus"},
        JSONValue::Path{"projects"},
        JSONValue::Path{"claude", "pass1", "model"},
        JSONValue::Path{"intervalMinutes"},
    };
    for (const JSONValue::Path& path : paths) {
        const JSONValue set = ConfigDocument::applying(document, {ConfigChange{path, JSONValue::fromInt(5)}});
        require(json(ConfigDocument::render(set)).has_value(), "an edited document renders as JSON");
        const JSONValue removed = ConfigDocument::applying(document, {ConfigChange{path, std::nullopt}});
        require(json(ConfigDocument::render(removed)).has_value(), "a document with a removal renders as JSON");
        (void)OverrideDocument::removingAndPruning(path, document);
    }
}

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
    if (const std::optional<JSONValue> value = json(bytes(data, size))) (void)ProjectAccount::from(*value);
}

void jiraToken(const std::uint8_t* data, std::size_t size) {
    expectingRejection([&] {
        const JiraTokenResult result = JiraTokenResult::parse(bytes(data, size));
        (void)result.message();
        (void)result.maskingToken("secret-token").message();
    });
}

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

void projectsConfig(const std::uint8_t* data, std::size_t size) {
    const std::optional<JSONValue> value = json(bytes(data, size));
    if (!value) return;
    expectingRejection([&] { (void)ProjectsConfig::shape(*value); });
    expectingRejection([&] { (void)ProjectsConfig::homeHost(*value); });
    expectingRejection([&] { (void)ProjectsConfig::accounts(*value); });
    expectingRejection([&] { (void)ProjectsConfig::listsAccounts(*value); });
    expectingRejection([&] { (void)ProjectsConfig::watched(*value, "group/app"); });
}

void briefs(const std::uint8_t* data, std::size_t size) {
    for (const BriefTemplate::Brief& brief : BriefTemplate::briefs()) {
        (void)BriefTemplate::unknownPlaceholders(bytes(data, size), brief);
    }
    (void)WatchedProject::branches(bytes(data, size));
}

constexpr std::array kTargets = {
    Target{"json", jsonValue},
    Target{"json_lines", jsonLines},
    Target{"launch_agent_plist", launchAgentPlist},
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
};

} // namespace

std::span<const Target> targets() {
    return kTargets;
}

} // namespace tessaline::Fuzz
