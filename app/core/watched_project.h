// One project that the bot watches, as the projects part of config.json lists
// it, and the edits the projects tab makes to it before saving.
#pragma once

#include "core/forge.h"
#include "core/model_override.h"
#include "core/post_mode.h"
#include "core/project_choices.h"
#include "core/tickets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct WatchedProject {
    using Tickets = WatchedProjectTickets;

    std::string key{};  // unique among the watched projects; the path on the home GitLab
    std::string path{}; // group, subgroups and project name joined by "/"
    std::optional<std::string> account{};
    std::optional<std::int64_t> gitlabID{};
    std::optional<std::vector<std::string>> targetBranches{}; // absent: the bot's default branches
    Tickets tickets{};                                        // inherited by default
    std::optional<ModelOverride> models{};
    std::optional<Provider> provider{}; // absent: the bot's provider
    std::optional<CodexOverride> codexModels{};
    std::optional<PostMode> postMode{}; // absent: the bot's mode

    bool operator==(const WatchedProject&) const = default;
    const std::string& id() const { return key; }

    // The fields with the path first; the key defaults to the path.
    static WatchedProject make(std::string path, std::optional<std::string> key = std::nullopt,
                               std::optional<std::string> account = std::nullopt,
                               std::optional<std::int64_t> gitlabID = std::nullopt,
                               std::optional<std::vector<std::string>> targetBranches = std::nullopt,
                               Tickets tickets = Tickets::inherited(),
                               std::optional<ModelOverride> models = std::nullopt,
                               std::optional<Provider> provider = std::nullopt,
                               std::optional<CodexOverride> codexModels = std::nullopt,
                               std::optional<PostMode> postMode = std::nullopt);

    // A project ticked in the projects report. Only the default project
    // follows the bot's ticket setting from the start; the others get none.
    // The GitLab id is kept only for a GitLab project.
    static WatchedProject added(const ProjectChoices::Choice& choice, std::string_view defaultPath);
    // A project typed as a path.
    static WatchedProject added(std::string_view path, std::string_view defaultPath);

    // ---- Tickets ----

    // The Linear team key of `team` tickets, else "".
    std::string teamKey() const;
    // The Linear key file of `team` tickets.
    std::optional<std::string> apiKeyFile() const;
    std::optional<JiraTickets> jira() const;
    TicketSource ticketSource() const;

    // Switches to another source: the remembered tickets of that source when
    // given, else an empty Linear team (with the fallback key file) or an empty
    // Jira source. Returns the replaced Linear or Jira tickets, so the caller
    // can offer them again; nothing when the source stays or the old tickets
    // were inherited or none.
    std::optional<Tickets> setTicketSource(TicketSource source,
                                           std::optional<Tickets> restoring = std::nullopt,
                                           std::optional<std::string> fallbackKeyFile = std::nullopt);
    // Makes the tickets a Linear team with the key trimmed of spaces and tabs;
    // keeps the team's key file, else takes the fallback.
    void setTeamKey(std::string_view key, std::optional<std::string> fallbackKeyFile = std::nullopt);
    // Only for `team` tickets.
    void setApiKeyFile(std::optional<std::string> file);

    // The Jira setters leave other tickets alone.
    // The site as a bare lower-case host; a different site (ignoring case)
    // drops the cached cloud id.
    void setJiraSite(std::string_view site);
    // Trimmed and upper-cased.
    void setJiraProject(std::string_view projectKey);
    // Trimmed.
    void setJiraUser(std::string_view user);
    // The token goes to the bot's own store ("token": "stored").
    void useStoredJiraToken();

    // ---- Target branches ----

    // "main, develop", or "" without branches.
    std::string targetBranchesText() const;
    void setTargetBranches(std::string_view text);
    // Pieces between commas and white space (line breaks too), in order;
    // absent when none is left.
    static std::optional<std::vector<std::string>> branches(std::string_view text);

    Provider effectiveProvider(Provider global) const { return provider.value_or(global); }

    // ---- Own models ----

    // Wanted: the project gets the remembered override, or an empty one, unless
    // it has one already. Not wanted: the override goes and is returned, so the
    // caller can restore it later.
    std::optional<ModelOverride> setOwnModels(bool wanted,
                                              std::optional<ModelOverride> restoring = std::nullopt);
    std::optional<CodexOverride> setOwnCodexModels(bool wanted,
                                                   std::optional<CodexOverride> restoring = std::nullopt);

    // The projects as they are written, in the same order: each Claude override
    // loses the budget keys added since the last save that no model uses, and
    // gains the keys its pass-2 models need that nothing budgets yet. Saved
    // projects are matched by key.
    static std::vector<WatchedProject> readyToSave(std::vector<WatchedProject> projects,
                                                   const std::vector<WatchedProject>& saved,
                                                   const BotSettings& global);
};

} // namespace tessaline
