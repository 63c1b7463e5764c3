#include "core/run_record.h"

#include "core/labels_run_error.h"
#include "core/model_family.h"
#include "core/project_identity.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaline {

namespace {

std::optional<std::string> text(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    const std::string* string = value ? value->stringPtr() : nullptr;
    if (!string) return std::nullopt;
    return *string;
}

std::optional<std::string> trimmedText(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    const std::string* string = value ? value->stringPtr() : nullptr;
    if (!string) return std::nullopt;
    return nonBlank(*string);
}

std::optional<double> number(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<Date> date(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    const std::string* string = value ? value->stringPtr() : nullptr;
    if (!string) return std::nullopt;
    return ISODate::parse(std::string_view(*string));
}

std::optional<RunRecord::Pass> pass(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value ? RunRecord::Pass::from(*value) : std::nullopt;
}

// Seconds written as the shortest text that reads back the same, always with
// a fraction in plain form ("90.0", "1.25", "1741340400.123"); exponent form
// below 1e-4 and from 2^53 on ("1e-05", "1e+16").
std::string secondsText(double seconds) {
    char buffer[64];
    const double magnitude = std::fabs(seconds);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::scientific);
    std::string out(buffer, result.ptr);
    if (plain && out.find('.') == std::string::npos) out += ".0";
    return out;
}

} // namespace

std::optional<RunRecord::Pass> RunRecord::Pass::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    Pass pass;
    pass.model = trimmedText(json, "model");
    pass.resolvedModel = trimmedText(json, "resolvedModel");
    pass.costUsd = number(json, "costUsd").value_or(0);
    if (const JSONValue* duration = json.find("durationMs")) pass.durationMs = duration->intValue();
    pass.subtype = text(json, "subtype");
    return pass;
}

std::string RunRecord::identifier(const std::optional<std::string>& project, std::int64_t iid,
                                  const std::optional<std::string>& headSha,
                                  const std::optional<Date>& startedAt) {
    std::string id = MergeRequestKey::string(project, iid);
    id += ':';
    id += headSha.value_or("?");
    id += ':';
    id += secondsText(startedAt ? secondsSince1970(*startedAt) : 0.0);
    return id;
}

namespace {

// Fills `run` (a fresh record) from the object; false when it is no run.
bool readRun(const JSONValue& json, RunRecord& run) {
    const JSONValue* iidValue = json.find("iid");
    std::optional<std::int64_t> iid = iidValue ? iidValue->intValue() : std::nullopt;
    if (!iid) return false;
    std::optional<std::string> outcome = text(json, "outcome");
    if (!outcome) return false;

    run.iid = *iid;
    run.outcome = std::move(*outcome);
    run.pass1 = pass(json, "pass1");
    run.pass2 = pass(json, "pass2");
    run.startedAt = date(json, "startedAt");
    run.headSha = text(json, "headSha");
    run.project = text(json, "project");
    run.author = text(json, "author");
    run.title = text(json, "title");
    run.kind = text(json, "kind");
    run.recommendation = text(json, "recommendation");
    run.finishedAt = date(json, "finishedAt");
    run.archivePath = text(json, "archivePath");
    run.error = text(json, "error");
    if (std::optional<double> cost = number(json, "costUsd")) {
        run.costUsd = *cost;
    } else {
        double sum = 0;
        if (run.pass1) sum += run.pass1->costUsd;
        if (run.pass2) sum += run.pass2->costUsd;
        run.costUsd = sum;
    }
    if (const JSONValue* ticket = json.findAt({"mr", "ticket"}))
        if (const std::string* ticketText = ticket->stringPtr()) run.ticket = nonBlank(*ticketText);
    run.id = RunRecord::identifier(run.project, run.iid, run.headSha, run.startedAt);
    return true;
}

} // namespace

std::optional<RunRecord> RunRecord::from(const JSONValue& json) {
    std::optional<RunRecord> run(std::in_place);
    if (!readRun(json, *run)) return std::nullopt;
    return run;
}

std::optional<Date> RunRecord::listedAt() const {
    return finishedAt ? finishedAt : startedAt;
}

std::optional<double> RunRecord::duration() const {
    if (startedAt && finishedAt) return secondsBetween(*startedAt, *finishedAt);
    std::optional<double> sumMs;
    for (const std::optional<Pass>* pass : {&pass1, &pass2}) {
        if (*pass && (*pass)->durationMs) sumMs = sumMs.value_or(0) + double(*(*pass)->durationMs);
    }
    if (!sumMs) return std::nullopt;
    return *sumMs / 1000.0;
}

bool RunRecord::isProblem() const {
    return outcome == "failed" || outcome == "publish_failed" || outcome == "needs_attention";
}

RunRecord::ErrorTone RunRecord::errorTone() const {
    if (outcome == "failed" || outcome == "publish_failed") return ErrorTone::failure;
    if (outcome == "needs_attention") return ErrorTone::attention;
    return ErrorTone::note;
}

bool RunRecord::failedWithoutVerdict() const {
    return outcome == "failed" && !recommendation;
}

std::optional<std::string> RunRecord::shownError() const {
    if (!error) return std::nullopt;
    return Labels::runError(*error);
}

PassCosts PassCosts::fromPasses(const std::vector<RunRecord::Pass>& passes) {
    PassCosts costs;
    if (passes.empty()) return costs;
    std::vector<double> values;
    values.reserve(passes.size());
    for (const RunRecord::Pass& pass : passes) {
        values.push_back(pass.costUsd);
        if (pass.subtype == "error_max_budget_usd") ++costs.stoppedByCap;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    costs.count = std::int64_t(n);
    costs.maxUsd = values.back();
    costs.medianUsd = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
    return costs;
}

namespace RunsLog {

std::vector<RunRecord> parse(std::string_view text) {
    // Line by line, so that only one line's tree is alive at a time.
    std::vector<RunRecord> runs;
    // Records are large: reserving once saves moving them as the list grows.
    runs.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            // Read in place: records are large.
            runs.emplace_back();
            bool read = false;
            try {
                read = readRun(JSONValue::parse(text.substr(start, end - start)), runs.back());
            } catch (const JSONParseError&) {
                // A torn or foreign line is left out.
            }
            if (!read) runs.pop_back();
        }
        start = end + 1;
    }
    return runs;
}

std::map<std::string, PassCosts> passCostsByKey(const std::vector<RunRecord>& runs, int pass,
                                                const KeyFunction& keyOf) {
    std::map<std::string, std::vector<RunRecord::Pass>> groups;
    for (const RunRecord& run : runs) {
        const std::optional<RunRecord::Pass>& chosen = pass == 1 ? run.pass1 : run.pass2;
        if (!chosen || !(chosen->costUsd > 0)) continue;
        const std::optional<std::string>& model = chosen->model ? chosen->model : chosen->resolvedModel;
        if (!model) continue;
        std::string key = keyOf ? keyOf(*model) : ModelFamily::budgetKey(*model);
        groups[std::move(key)].push_back(*chosen);
    }
    std::map<std::string, PassCosts> costs;
    for (const auto& [key, passes] : groups)
        costs.emplace(key, PassCosts::fromPasses(passes));
    return costs;
}

} // namespace RunsLog

} // namespace tessaline
