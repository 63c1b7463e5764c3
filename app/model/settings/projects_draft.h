// The editable copy of the watched projects behind the Projekty tab: the
// projects of config.json as last loaded or saved beside the list being
// edited, the bot's projects report, the forge accounts and the per-project
// settings (account, branches, ticket source, provider, post mode, models).
// It decides whether there is anything to save and what blocks saving, and
// saves through the model's validated configuration write.
//
// The views inside a project row (the ticket source editor, the per-project
// models section) read and write the same draft through the per-project
// setters below; each setter finds the first watched project with the key
// and does nothing when there is none.
#pragma once

#include "core/bot_settings.h"
#include "core/post_mode.h"
#include "core/project_choices.h"
#include "core/project_identity.h"
#include "core/project_listing.h"
#include "core/tickets.h"
#include "core/watched_project.h"
#include "model/settings/settings_hosts.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

class ProjectsDraft : public QObject {
    Q_OBJECT

public:
    explicit ProjectsDraft(ProjectsHost& host, QObject* parent = nullptr);

    // ---- State (every change emits changed()) ----

    // The edited projects in configuration order, new ones appended.
    const std::vector<WatchedProject>& watched() const { return watched_; }
    // The projects as last loaded from or saved to config.json.
    const std::vector<WatchedProject>& original() const { return original_; }
    // A load adopted a configuration; cleared when a load starts.
    bool loaded() const { return loaded_; }
    // The last projects report fetched.
    const std::optional<ProjectChoices>& choices() const { return choices_; }
    bool loadingChoices() const { return loadingChoices_; }
    const std::optional<std::string>& choicesError() const { return choicesError_; }
    bool saving() const { return saving_; }
    // The last save succeeded; stays set through edits until the next load
    // or save starts.
    bool saved() const { return saved_; }
    // Why the last load or save failed.
    const std::vector<std::string>& problems() const { return problems_; }
    // The accounts of config.json.
    const std::vector<ProjectAccount>& configAccounts() const { return configAccounts_; }
    const std::string& query() const { return query_; }
    void setQuery(const std::string& query);
    // Show projects without the user's activity too.
    bool showAll() const { return showAll_; }
    void setShowAll(bool on);
    // The projects whose models section is open; at first the keys listed in
    // TESSA_APP_DEBUG_OPEN_PROJECTS.
    const std::set<std::string>& openModels() const { return openModels_; }
    bool modelsOpen(const std::string& key) const { return openModels_.contains(key); }
    void setModelsOpen(const std::string& key, bool open);
    // Jira sites (lower-case) whose token the bot stored while this draft
    // lived; never cleared.
    const std::set<std::string>& storedTokenSites() const { return storedTokenSites_; }

    // The global filter.targetBranches of the effective configuration.
    const std::vector<std::string>& inheritedBranches() const { return inheritedBranches_; }
    // The hint under a project's target branches: its own, or those it
    // inherits, named in parentheses when there are any.
    static std::string branchesHint(const std::optional<std::vector<std::string>>& own,
                                    const std::vector<std::string>& inherited);
    // The default project path; decides the tickets of a newly watched project.
    const std::string& defaultPath() const { return defaultPath_; }
    // The global Linear key file, the fallback of the ticket setters.
    const std::optional<std::string>& inheritedKeyFile() const { return inheritedKeyFile_; }

    // ---- Derived on every read ----

    // The set of watched projects differs from the set of original ones
    // (order and repeats do not count).
    bool dirty() const;
    // "<path>: <problem>" for each problem of each project's tickets.
    std::vector<std::string> ticketProblems() const;
    // What blocks saving: "Vyberte aspoň jeden projekt." once loaded with no
    // project, else the ticket problems on lines of their own; none otherwise.
    std::optional<std::string> notice() const;
    std::vector<ProjectListing::Row> rows() const;
    // The report's accounts when it lists some, else those of config.json.
    const std::vector<ProjectAccount>& accounts() const;

    // ---- Loading, the report, saving ----

    // Reads the status report (loading one when the model holds none) and
    // config.json; the result arrives later. Loads do not cancel each other.
    void load();
    void adopt(std::vector<WatchedProject> projects, std::optional<std::vector<ProjectAccount>> accounts);
    // Accounts were added or removed: the report goes, and the projects of
    // accounts that are gone leave both lists (not an unsaved change).
    void accountsChanged(const std::vector<ProjectAccount>& accounts);
    // Accounts were added or removed while config.json could not be read as
    // a configuration: the report goes, the lists stay.
    void dropChoices();
    // Fetches `projects --json` afresh; nothing while a fetch runs.
    void fetchChoices();
    // Saves the list with the given bot settings (the status report's);
    // nothing while a save runs. Edits made meanwhile are kept.
    void save(const BotSettings& over);
    void didSave(std::vector<WatchedProject> saved, const std::vector<WatchedProject>& edited);

    // ---- Watching ----

    bool isWatched(const std::string& key) const;
    void setWatched(const ProjectListing::Row& row, bool on);
    // The first watched project with the key.
    std::optional<WatchedProject> project(const std::string& key) const;

    // ---- Per-project settings ----

    // Switches the ticket source; the settings of the source left are put
    // aside and come back when the project returns to it before the next
    // load or save.
    void setTicketSource(TicketSource source, const std::string& key);
    void setTeamKey(const std::string& teamKey, const std::string& key);
    // Only for a Linear team of its own.
    void setApiKeyFile(const std::string& file, const std::string& key);
    void setJiraSite(const std::string& site, const std::string& key);
    void setJiraProject(const std::string& projectKey, const std::string& key);
    void setJiraUser(const std::string& user, const std::string& key);
    // The bot stored a Jira token for the site: the site is remembered (even
    // without the project) and a Jira project uses the bot's stored token.
    void tokenStored(const std::string& site, const std::string& key);
    void setTargetBranches(const std::string& text, const std::string& key);
    void setAccount(const std::string& accountID, const std::string& key);
    // Own models on restore what was put aside when they were switched off.
    void setOwnModels(bool on, const std::string& key);
    void setOwnCodexModels(bool on, const std::string& key);
    // Changes a present override in place (`&WatchedProject::models` or
    // `&WatchedProject::codexModels`); nothing when the project has none.
    template <class Override>
    void edit(std::optional<Override> WatchedProject::*path, const std::string& key,
              const std::function<void(Override&)>& change) {
        change_(key, [&](WatchedProject& project) {
            if (auto& value = project.*path) change(*value);
        });
    }
    void setProvider(std::optional<Provider> provider, const std::string& key);
    void setPostMode(std::optional<PostMode> mode, const std::string& key);

signals:
    void changed();

private:
    // Ticket settings a project had under a source.
    struct RememberedTickets {
        std::string project;
        TicketSource source;
        auto operator<=>(const RememberedTickets&) const = default;
    };

    // Applies the change to the first watched project with the key; emits
    // only when something changed.
    void change_(const std::string& key, const std::function<void(WatchedProject&)>& change);
    template <class Override>
    void setOwn(const std::string& key, std::map<std::string, Override>& remembered,
                const std::function<std::optional<Override>(WatchedProject&, std::optional<Override>)>& toggle);
    void forgetRemembered();

    QCoro::Task<> runLoad();
    QCoro::Task<> runFetch();
    QCoro::Task<> runSave(std::vector<WatchedProject> list, std::vector<WatchedProject> edited);

    ProjectsHost& host_;

    std::vector<WatchedProject> watched_;
    std::vector<WatchedProject> original_;
    bool loaded_ = false;
    std::optional<ProjectChoices> choices_;
    bool loadingChoices_ = false;
    std::optional<std::string> choicesError_;
    bool saving_ = false;
    bool saved_ = false;
    std::vector<std::string> problems_;
    std::vector<ProjectAccount> configAccounts_;
    std::string query_;
    bool showAll_ = false;
    std::set<std::string> openModels_;
    std::set<std::string> storedTokenSites_;

    std::vector<std::string> inheritedBranches_;
    std::string defaultPath_;
    std::optional<std::string> inheritedKeyFile_;
    std::map<std::string, ModelOverride> rememberedModels_;
    std::map<std::string, CodexOverride> rememberedCodexModels_;
    std::map<RememberedTickets, WatchedProject::Tickets> rememberedTickets_;
};

} // namespace tessaline
