// The app reads `status --json` after every change of config.json and builds
// the overview's project rows from it: a bot watching 200 projects, each with
// its own entry in the configuration, models, tickets and a check of the last
// tick.
#include "core/dry_run_report.h"
#include "core/project_scope.h"
#include "core/project_watch.h"
#include "core/status_report.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tessaline;

// Shared by the status text and the queue report, so both describe the same projects.
constexpr int projectCount = 200;

// The index is part of the name, so paths are unique although only 17 groups exist: 20 gives
// "skupina-3/projekt-20".
std::string projectPath(int i) {
    return "skupina-" + std::to_string(i % 17) + "/projekt-" + std::to_string(i);
}

// Builds the report once. The configuration and the resolved project list grow in the same loop,
// so entry i describes the same project in both. The overrides must use the same conditions on
// each side, or the report would contradict the configuration it contains.
const std::string& statusText() {
    static const std::string text = [] {
        std::string config =
            R"({"gitlab": {"host": "gitlab.example.cz", "projectPath": "skupina-0/projekt-0"},
            "accounts": [{"id": "work", "forge": "gitlab", "host": "gitlab.example.cz", "user": "jan"},
                         {"id": "gh", "forge": "github", "host": "github.com", "user": "jan"}],
            "provider": "claude", "post": {"mode": "shadow"},
            "claude": {"pass1": {"model": "sonnet", "effort": "xhigh", "budgetUsd": 6},
                       "pass2": {"modelDefault": "sonnet", "modelOnP2": "opus", "effort": "xhigh",
                                 "budgetUsd": {"opus": 12, "sonnet": 8}}},
            "linear": {"teamKey": "VALO", "apiKeyFile": "/home/jan/.config/tessaline/linear-key"},
            "projects": [)";
        std::string projects;
        for (int i = 0; i < projectCount; ++i) {
            // Every fifth project is on GitHub. Its key carries the host, as in
            // "github.com/skupina-5/projekt-5" for 5, while for a GitLab project such as 6 the key
            // is the plain path.
            const bool github = i % 5 == 0;
            const std::string path = projectPath(i);
            const std::string key = github ? "github.com/" + path : path;
            // The separator goes before each entry but the first, which leaves no trailing comma
            // in either array.
            if (i > 0) {
                config += ",";
                projects += ",";
            }
            config += R"({"account": ")" + std::string(github ? "gh" : "work") + R"(", "path": ")" + path +
                      R"(", "targetBranches": ["main", "develop"])";
            // Overrides follow different divisors, so projects have none, one or several of them:
            // 12 has its own post mode and provider, 84 also its own first-pass model, and 1 has
            // none.
            if (i % 3 == 0) config += R"(, "post": {"mode": "live"})";
            if (i % 4 == 0) config += R"(, "provider": "codex", "codex": {"pass2": {"model": "sol"}})";
            if (i % 7 == 0) config += R"(, "claude": {"pass1": {"model": "opus"}})";
            config += "}";

            projects += R"({"path": ")" + path + R"(", "key": ")" + key + R"(", "forge": ")" +
                        std::string(github ? "github" : "gitlab") + R"(", "host": ")" +
                        std::string(github ? "github.com" : "gitlab.example.cz") + R"(", "account": ")" +
                        std::string(github ? "gh" : "work") +
                        R"(", "targetBranches": ["main", "develop"],
                "models": {"pass1": {"model": "sonnet", "effort": "xhigh"},
                           "pass2": {"modelDefault": "sonnet", "modelOnP2": "opus", "effort": "xhigh"},
                           "overridden": )" +
                        std::string(i % 7 == 0 ? "true" : "false") + "}";
            // Same condition as the "post" override in the configuration above. The "overridden"
            // flag likewise follows the divisor 7 of the "claude" override.
            if (i % 3 == 0) projects += R"(, "postMode": "live")";
            // Even projects have a Jira source of their own; odd ones inherit the team and key
            // file of the top-level "linear" section.
            if (i % 2 == 0) {
                projects +=
                    R"(, "tickets": {"source": "jira", "inherited": false, "projectKey": "P)" +
                    std::to_string(i) +
                    R"(", "site": "firma.atlassian.net", "user": "jan@firma.cz", "credential": "stored",
                    "credentialPresent": true})";
            } else {
                projects += R"(, "tickets": {"source": "linear", "inherited": true, "team": "VALO",
                    "credential": "file", "credentialFile": "/home/jan/.config/tessaline/linear-key",
                    "credentialPresent": true})";
            }
            projects += "}";
        }
        // Closes the "projects" array and the configuration object opened at the top. The whole
        // configuration is then nested under "config", next to the resolved list.
        config += "]}";
        return R"({"config": )" + config + R"(, "projects": [)" + projects + R"(],
            "usageByProvider": {"claude": {"measuredAt": "2026-12-16T09:55:00Z", "windows": [
              {"kind": "fiveHour", "durationMins": 300, "usedPct": 42.5, "resetsAt": "2026-12-16T12:00:00Z"},
              {"kind": "weekly", "durationMins": 10080, "usedPct": 17, "resetsAt": "2026-12-20T08:00:00Z"}]}}})";
    }();
    return text;
}

// The last tick's check of the same 200 projects, parsed once and kept. It has no decisions, only
// one entry per project.
const DryRunReport& queue() {
    static const DryRunReport report = [] {
        std::string checks;
        for (int i = 0; i < projectCount; ++i) {
            // Must form the key as `statusText` does, with the host in front for GitHub projects;
            // otherwise a check would not carry the key of its project.
            const std::string key = (i % 5 == 0 ? "github.com/" : "") + projectPath(i);
            if (i > 0) checks += ",";
            checks += R"({"project": ")" + key + R"(", "targetBranches": ["main", "develop"], "open": )" +
                      std::to_string(i % 9);
            // Missing branches and fetch errors fall on different divisors, so both occur alone,
            // and together only for projects 0 and 143.
            if (i % 11 == 0) checks += R"(, "missingBranches": ["develop"], "defaultBranch": "main")";
            if (i % 13 == 0) checks += R"(, "fetchError": "timeout")";
            checks += "}";
        }
        return DryRunReport::parse(R"({"decisions": [], "projects": [)" + checks + "]}");
    }();
    return report;
}

// The report is made and destroyed inside the loop, so the time includes freeing it as well as
// parsing.
void BM_StatusReportParse(benchmark::State& state) {
    const std::string& text = statusText();
    for (auto _ : state) {
        StatusReport report = StatusReport::parse(text);
        benchmark::DoNotOptimize(report.projectPostModes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["projects"] = projectCount;
}
BENCHMARK(BM_StatusReportParse)->Unit(benchmark::kMicrosecond);

void BM_ProjectWatchRows(benchmark::State& state) {
    // The report and the scope are prepared outside the loop; parsing the status text is not part
    // of this measurement.
    const StatusReport report = StatusReport::parse(statusText());
    const ProjectScope scope{report.reviewedProjectKeys(), report.gitlabProjectPath(), report.projectPlaces};
    for (auto _ : state) {
        auto rows = ProjectWatch::rows(report, &queue(), scope);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["projects"] = projectCount;
}
BENCHMARK(BM_ProjectWatchRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
