/*
 * Turns the JSON of a status answer into a report whose per-project values are worked out once.
 * Parsing checks the configuration object first, then collects the readable projects and the
 * usage, and hands all three to the constructor. The constructor reads the settings from the
 * configuration, matches each reported project by key with the watched projects found there, and
 * fills the lookup maps, sets and summary. The remaining accessors read the stored configuration
 * on each call, so changing it later would alter their answers but not the derived fields.
 */
#include "core/status_report.h"

#include "core/bot_defaults.h"
#include "core/json_members.h"
#include "core/projects_config.h"
#include "core/text.h"
#include "core/tickets_summary.h"

#include <initializer_list>
#include <utility>

namespace tessaline {

namespace {

// The string at a key path of the configuration; anything else is absent.
std::optional<std::string> stringAt(const JSONValue& config, std::initializer_list<std::string_view> path) {
    const JSONValue* value = config.findAt(path);
    if (value == nullptr) return std::nullopt;
    // Copied out, so the result does not depend on the lifetime of the configuration value.
    if (auto text = value->stringPtr()) return std::string(*text);
    return std::nullopt;
}

} // namespace

std::optional<ProjectModels> ProjectModels::from(const JSONValue* json) {
    if (json == nullptr) return std::nullopt;
    auto pass1Model = stringAt(*json, {"pass1", "model"});
    auto pass1Effort = stringAt(*json, {"pass1", "effort"});
    auto pass2ModelDefault = stringAt(*json, {"pass2", "modelDefault"});
    auto pass2ModelOnP2 = stringAt(*json, {"pass2", "modelOnP2"});
    auto pass2Effort = stringAt(*json, {"pass2", "effort"});
    // One missing or non-string entry rejects the whole set, so a caller never sees a half-filled
    // one. The delta model is left out of this check and may be absent in a valid result.
    if (!pass1Model || !pass1Effort || !pass2ModelDefault || !pass2ModelOnP2 || !pass2Effort) {
        return std::nullopt;
    }
    return ProjectModels{std::move(*pass1Model),
                         std::move(*pass1Effort),
                         std::move(*pass2ModelDefault),
                         std::move(*pass2ModelOnP2),
                         stringAt(*json, {"pass2", "modelDelta"}),
                         std::move(*pass2Effort),
                         boolMember(*json, "overridden").value_or(false)};
}

std::optional<ProjectTickets> StatusReport::ReviewedProject::reportedTickets() const {
    // Tickets the project reports itself win; the team key is only consulted when there are none.
    if (tickets) return tickets;
    if (ticketTeam) return ProjectTickets::linearTeam(*ticketTeam);
    return std::nullopt;
}

ProjectPlace StatusReport::ReviewedProject::place() const {
    return ProjectPlace{key, path, account, forge, host};
}

std::optional<StatusReport::ReviewedProject> StatusReport::ReviewedProject::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    ReviewedProject project;
    // The required texts are read through member pointers, so adding one means adding a pair here.
    // The first that is missing or not a string drops the project, including what was already
    // filled in.
    for (auto [name, field] :
         {std::pair{"path", &ReviewedProject::path}, std::pair{"key", &ReviewedProject::key},
          std::pair{"forge", &ReviewedProject::forge}, std::pair{"host", &ReviewedProject::host},
          std::pair{"account", &ReviewedProject::account}}) {
        auto text = stringMember(json, name);
        if (!text) return std::nullopt;
        project.*field = std::move(*text);
    }
    // From here on nothing rejects the project: a target branch list that cannot be read leaves
    // the vector empty, and a missing team or post mode stays absent for the constructor and
    // reportedTickets to fall back from.
    if (auto branches = stringsMember(json, "targetBranches")) project.targetBranches = std::move(*branches);
    project.ticketTeam = stringMember(json, "ticketTeam");
    project.models = ProjectModels::from(json.find("models"));
    if (auto mode = stringMember(json, "postMode")) project.postMode = fromRaw<PostMode>(*mode);
    project.tickets = ProjectTickets::from(json.find("tickets"));
    return project;
}

// Members are initialised in the order the header declares them, so config must stay declared
// before settings: the settings are parsed from the member, as the parameter has already been
// moved from.
StatusReport::StatusReport(JSONValue configObject, std::vector<ReviewedProject> projects,
                           std::map<Provider, ProviderUsage> usage)
    : config(std::move(configObject)), settings(BotSettings::parse(config)),
      reviewedProjects(std::move(projects)), usageByProvider(std::move(usage)) {
    // This vector owns what the map below points to: its keys are views of the project keys and
    // its values are addresses of the elements. It has to outlive the map and must not be resized.
    const std::vector<WatchedProject> watched = ProjectsConfig::watched(config, gitlabProjectPath());
    std::map<std::string_view, const WatchedProject*> watchedByKey;
    for (const WatchedProject& project : watched)
        watchedByKey.emplace(project.key, &project);
    auto watchedProject = [&](const std::string& key) -> const WatchedProject* {
        auto found = watchedByKey.find(key);
        return found != watchedByKey.end() ? found->second : nullptr;
    };

    std::vector<std::pair<std::string, std::string>> modes;
    modes.reserve(reviewedProjects.size());
    std::vector<ProjectTickets> tickets;
    for (const ReviewedProject& project : reviewedProjects) {
        const WatchedProject* own = watchedProject(project.key);
        const Provider provider = own && own->provider ? *own->provider : settings.provider;
        projectProviders.emplace(project.key, provider);

        // The mode reported for the project comes first, then the one the configuration gives the
        // watched project, then the bot's own.
        std::string mode = project.postMode       ? std::string(rawValue(*project.postMode))
                           : own && own->postMode ? std::string(rawValue(*own->postMode))
                                                  : settings.mode;
        auto placed = projectPostModes.emplace(project.key, std::move(mode));
        projectPlaces.emplace(project.key, project.place());
        // Reads the mode back from the map instead of using the local one, which may have been
        // moved from. For a key listed first as live and then as shadow, the second emplace
        // changes nothing and both entries here say live.
        modes.emplace_back(project.key, placed.first->second);

        if (own && own->codexModels) projectsWithOwnCodexModels.push_back(project.key);
        if (auto reported = project.reportedTickets()) tickets.push_back(std::move(*reported));
    }
    postModeSummary = PostModeSummary::of(settings.mode, modes);
    for (const auto& [key, provider] : projectProviders)
        providersInUse.insert(provider);
    // The bot's own provider counts as in use even when every project has a different one or no
    // project is listed.
    providersInUse.insert(settings.provider);
    storedTokenSites = TicketsSummary::sitesWithStoredToken(tickets);
}

StatusReport StatusReport::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    const JSONValue* config = root.find("config");
    // Checked before anything else is read, since the constructor needs an object to derive from.
    if (config == nullptr || !config->isObject()) {
        throw JSONParseError("status report without the effective config", 0);
    }
    std::vector<ReviewedProject> projects;
    if (const JSONValue* list = root.find("projects")) {
        if (auto items = list->items()) {
            projects.reserve(items->size());
            for (const JSONValue& item : *items) {
                // An unreadable entry is skipped and the rest keep their order: of three entries
                // whose middle one lacks "host", the first and third remain.
                if (auto project = ReviewedProject::from(item)) projects.push_back(std::move(*project));
            }
        }
    }
    auto usage = ProviderUsage::parseAll(root["usageByProvider"]);
    return StatusReport(*config, std::move(projects), std::move(usage));
}

std::string StatusReport::gitlabHost() const {
    // The default replaces only an absent or non-string value; an empty string in the
    // configuration is returned as it is.
    return stringAt(config, {"gitlab", "host"}).value_or(std::string(BotDefaults::gitlabHost()));
}

std::string StatusReport::gitlabProjectPath() const {
    // The constructor calls this before the derived fields are filled, so it may rely on the
    // configuration alone.
    return stringAt(config, {"gitlab", "projectPath"}).value_or(std::string(BotDefaults::gitlabProjectPath));
}

std::optional<std::string> StatusReport::statePath() const {
    return stringAt(config, {"paths", "state"});
}

std::optional<std::string> StatusReport::claudeConfigDir() const {
    return stringAt(config, {"claude", "configDir"});
}

std::optional<std::string> StatusReport::claudeBin() const {
    return stringAt(config, {"claude", "bin"});
}

std::optional<std::string> StatusReport::claudeOauthTokenFile() const {
    return stringAt(config, {"claude", "oauthTokenFile"});
}

std::optional<std::string> StatusReport::codexBin() const {
    return stringAt(config, {"codex", "bin"});
}

std::optional<std::string> StatusReport::codexHome() const {
    return stringAt(config, {"codex", "home"});
}

std::optional<std::string> StatusReport::briefsDir() const {
    return stringAt(config, {"briefs", "dir"});
}

std::optional<std::string> StatusReport::linearApiKeyFile() const {
    return stringAt(config, {"linear", "apiKeyFile"});
}

TicketsSummary::LinearSection StatusReport::linearSection() const {
    // Only the team key is filtered for blanks; the key file is passed on as configured.
    return {nonBlank(stringAt(config, {"linear", "teamKey"})), linearApiKeyFile()};
}

std::vector<std::string> StatusReport::reviewedProjectPaths() const {
    std::vector<std::string> paths;
    paths.reserve(reviewedProjects.size());
    for (const ReviewedProject& project : reviewedProjects)
        paths.push_back(project.path);
    return paths;
}

// Built in the same order and length as reviewedProjectPaths, so equal indexes in the two lists
// mean the same project.
std::vector<std::string> StatusReport::reviewedProjectKeys() const {
    std::vector<std::string> keys;
    keys.reserve(reviewedProjects.size());
    for (const ReviewedProject& project : reviewedProjects)
        keys.push_back(project.key);
    return keys;
}

} // namespace tessaline
