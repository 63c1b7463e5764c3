// The bot's answer to `status --json`: its effective configuration (after its
// own defaults and migrations), the projects it reviews as it resolved them,
// and the subscription usage per provider. The values the application asks of
// it most (settings, places, providers and post modes per project …) are
// derived once, when the report is built.
#pragma once

#include "core/bot_settings.h"
#include "core/forge.h"
#include "core/json_value.h"
#include "core/post_mode.h"
#include "core/project_identity.h"
#include "core/provider_usage.h"
#include "core/tickets.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The models and efforts the bot will use for one project.
struct ProjectModels {
    std::string pass1Model{};
    std::string pass1Effort{};
    std::string pass2ModelDefault{};
    std::string pass2ModelOnP2{};
    std::optional<std::string> pass2ModelDelta{};
    std::string pass2Effort{};
    // The project sets at least part of them itself.
    bool overridden = false;

    bool operator==(const ProjectModels&) const = default;

    // Absent for no value, and unless "pass1"/"model", "pass1"/"effort",
    // "pass2"/"modelDefault", "pass2"/"modelOnP2" and "pass2"/"effort" are all
    // strings; "overridden" counts only as a boolean (else false).
    static std::optional<ProjectModels> from(const JSONValue* json);
    static std::optional<ProjectModels> from(const std::optional<JSONValue>& json) {
        return from(json ? &*json : nullptr);
    }
};

struct StatusReport {
    // One project of the bot's list.
    struct ReviewedProject {
        std::string path{};
        std::vector<std::string> targetBranches{};
        std::optional<std::string> ticketTeam{}; // a Linear team key
        std::optional<ProjectModels> models{};
        std::string key{};
        std::string forge{}; // the bot's forge text, unknown ones kept
        std::string host{};
        std::string account{};
        std::optional<PostMode> postMode{};
        std::optional<ProjectTickets> tickets{};

        bool operator==(const ReviewedProject&) const = default;

        // The tickets, else a Linear source of the ticket team alone, else none.
        std::optional<ProjectTickets> reportedTickets() const;
        // Its key, path, account (present, maybe empty), forge and host.
        ProjectPlace place() const;

        // Absent unless the value is an object whose "path", "key", "forge",
        // "host" and "account" are strings.
        static std::optional<ReviewedProject> from(const JSONValue& json);
    };

    JSONValue config;                                  // always an object
    BotSettings settings;                              // read from config
    std::vector<ReviewedProject> reviewedProjects;     // in the order of the answer, repeats kept
    std::map<std::string, ProjectPlace> projectPlaces; // by project key
    std::map<Provider, ProviderUsage> usageByProvider;
    std::map<std::string, Provider> projectProviders;    // by key: own provider, else the bot's
    std::map<std::string, std::string> projectPostModes; // by key: "live", "shadow" or the bot's mode text
    PostModeSummary postModeSummary;
    std::vector<std::string> projectsWithOwnCodexModels; // keys in report order, repeats kept
    std::set<Provider> providersInUse;
    std::set<std::string> storedTokenSites; // lower-case Jira sites whose token the bot stores

    // Derives every field from the configuration object and the projects; a
    // key listed twice keeps the values of its first project.
    StatusReport(JSONValue config, std::vector<ReviewedProject> projects,
                 std::map<Provider, ProviderUsage> usageByProvider);

    // Throws JSONParseError: the parser's own, or "status report without the
    // effective config" (offset 0) when the root has no "config" object.
    // Unreadable projects are skipped.
    static StatusReport parse(std::string_view text);

    // ---- The effective configuration ----

    const std::string& mode() const { return settings.mode; }
    // "gitlab"/"host", else the built-in home host.
    std::string gitlabHost() const;
    // "gitlab"/"projectPath", else the built-in default project.
    std::string gitlabProjectPath() const;
    std::optional<std::string> statePath() const;            // "paths"/"state"
    std::optional<std::string> claudeConfigDir() const;      // "claude"/"configDir"
    std::optional<std::string> claudeBin() const;            // "claude"/"bin"
    std::optional<std::string> claudeOauthTokenFile() const; // "claude"/"oauthTokenFile"
    std::optional<std::string> codexBin() const;             // "codex"/"bin"
    std::optional<std::string> codexHome() const;            // "codex"/"home"
    std::optional<std::string> briefsDir() const;            // "briefs"/"dir"
    std::optional<std::string> linearApiKeyFile() const;     // "linear"/"apiKeyFile"
    // The global Linear team ("linear"/"teamKey", trimmed, absent when blank)
    // and key file.
    TicketsSummary::LinearSection linearSection() const;

    // Path, respectively key, of every reviewed project in order, repeats kept.
    std::vector<std::string> reviewedProjectPaths() const;
    std::vector<std::string> reviewedProjectKeys() const;
};

} // namespace tessaline
