/*
 * Keeps the edited list watched_ beside original_, the list last loaded or saved, and compares the
 * two to tell whether there is something to save. load() gets the status report and config.json
 * from the host and ends in adopt(), which fills both lists. The per-project setters go through
 * change_(), which works on a copy and announces real differences. save() takes snapshots,
 * runSave() has the host write them, and didSave() makes the written list the new original_.
 * Loading, fetching and saving are coroutines that stop after a wait if the draft has been
 * destroyed meanwhile.
 */
#include "model/settings/projects_draft.h"

#include "core/bot_defaults.h"
#include "core/projects_config.h"
#include "core/text.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace tessaline {

namespace {

// Every project of `some` has an equal one in `other`.
bool covered(const std::vector<WatchedProject>& some, const std::vector<WatchedProject>& other) {
    // Keys may repeat, so a multimap gathers all entries of a key and one equal entry is enough:
    // {A, A} is covered by {A}. The map holds views and pointers into `other`, which must not
    // change during the call.
    std::multimap<std::string_view, const WatchedProject*> byKey;
    for (const WatchedProject& project : other)
        byKey.emplace(project.key, &project);
    return std::all_of(some.begin(), some.end(), [&](const WatchedProject& project) {
        auto [first, last] = byKey.equal_range(project.key);
        return std::any_of(first, last, [&](const auto& entry) { return *entry.second == project; });
    });
}

// A missing path or a value that is no array gives an empty list, and items that are not strings
// are skipped: ["main", 5] yields just main.
std::vector<std::string> stringsAt(const JSONValue& config, std::initializer_list<std::string_view> path) {
    std::vector<std::string> result;
    const JSONValue* array = config.findAt(path);
    if (!array || !array->isArray()) return result;
    for (const JSONValue& item : array->items())
        if (auto text = item.stringValue()) result.push_back(std::move(*text));
    return result;
}

} // namespace

// The host is kept by reference and must outlive the draft. Nothing is loaded here; until load()
// has a report, defaultPath_ is the built-in path.
ProjectsDraft::ProjectsDraft(ProjectsHost& host, QObject* parent)
    : QObject(parent), host_(host), openModels_(DebugOpenProjects::keysFromEnvironment()),
      defaultPath_(BotDefaults::gitlabProjectPath) {}

// ---- State ----

void ProjectsDraft::setQuery(const std::string& query) {
    if (query == query_) return;
    query_ = query;
    emit changed();
}

void ProjectsDraft::setShowAll(bool on) {
    if (on == showAll_) return;
    showAll_ = on;
    emit changed();
}

void ProjectsDraft::setModelsOpen(const std::string& key, bool open) {
    const bool changedNow = open ? openModels_.insert(key).second : openModels_.erase(key) > 0;
    if (changedNow) emit changed();
}

// ---- Derived ----

bool ProjectsDraft::dirty() const { return !covered(watched_, original_) || !covered(original_, watched_); }

// An own list counts as own even when it is empty; only nullopt means inheriting. Inherited main
// and dev add " (main, dev)" after the config key.
std::string ProjectsDraft::branchesHint(const std::optional<std::vector<std::string>>& own,
                                        const std::vector<std::string>& inherited) {
    if (own) return "Review jen MR do těchto větví (oddělte čárkou).";
    const std::string named = inherited.empty() ? "" : " (" + joinedTexts(inherited, ", ") + ")";
    return "Bez vlastních větví: platí `filter.targetBranches` z configu" + named +
           ". Repozitář s jinou hlavní větví (třeba main) tu potřebuje její název.";
}

std::vector<std::string> ProjectsDraft::ticketProblems() const {
    std::vector<std::string> result;
    for (const WatchedProject& project : watched_)
        for (const std::string& problem : project.tickets.problems())
            result.push_back(project.path + ": " + problem);
    return result;
}

std::optional<std::string> ProjectsDraft::notice() const {
    // loaded_ is part of the test because the list is also empty before the first load, when the
    // user has not yet had a choice.
    if (watched_.empty() && loaded_) return std::string("Vyberte aspoň jeden projekt.");
    const std::vector<std::string> problems = ticketProblems();
    if (problems.empty()) return std::nullopt;
    return joinedTexts(problems, "\n");
}

std::vector<ProjectListing::Row> ProjectsDraft::rows() const {
    return ProjectListing::rows(choices_, watched_, query_, showAll_);
}

// The reference points into choices_ or configAccounts_, so callers must not hold it across a
// fetch, a load or an account change.
const std::vector<ProjectAccount>& ProjectsDraft::accounts() const {
    if (choices_ && !choices_->accounts.empty()) return choices_->accounts;
    return configAccounts_;
}

// ---- Loading ----

void ProjectsDraft::load() {
    saved_ = false;
    problems_.clear();
    // Both lists keep their contents until adopt() replaces them; a load that fails leaves loaded_
    // false.
    loaded_ = false;
    emit changed();
    runLoad();
}

QCoro::Task<> ProjectsDraft::runLoad() {
    // Turns null if the draft is destroyed during the wait, so it is checked before a member is
    // touched again. When the host already holds a report there is no wait, and load() returns
    // with the outcome in place.
    QPointer<ProjectsDraft> self(this);
    std::optional<StatusReport> report = host_.currentReport();
    if (!report) {
        try {
            report = co_await host_.loadStatusReport();
        } catch (const std::exception&) {
            report.reset();
        }
        if (!self) co_return;
    }
    if (!report) {
        problems_ = {host_.reportError().value_or("CLI bota není dostupné.")};
        emit changed();
        co_return;
    }
    defaultPath_ = report->gitlabProjectPath();
    inheritedKeyFile_ = report->linearApiKeyFile();
    inheritedBranches_ = stringsAt(report->config, {"filter", "targetBranches"});

    // Parsed into locals so that an exception from either call leaves the present lists whole.
    // defaultPath_ has to be updated before this, since watched() is given it.
    std::vector<WatchedProject> projects;
    std::vector<ProjectAccount> accounts;
    try {
        const JSONValue document = host_.configDocument();
        projects = ProjectsConfig::watched(document, defaultPath_);
        accounts = ProjectsConfig::accounts(document);
    } catch (const std::exception& error) {
        problems_ = {host_.configFile() + ": " + error.what()};
        emit changed();
        co_return;
    }
    adopt(std::move(projects), std::move(accounts));
}

void ProjectsDraft::adopt(std::vector<WatchedProject> projects, std::optional<std::vector<ProjectAccount>> accounts) {
    if (accounts) configAccounts_ = std::move(*accounts);
    original_ = projects;
    watched_ = std::move(projects);
    // Overrides and tickets put aside belong to the replaced list; kept, they could be restored
    // into a freshly loaded project.
    forgetRemembered();
    loaded_ = true;
    emit changed();
}

void ProjectsDraft::accountsChanged(const std::vector<ProjectAccount>& accounts) {
    choices_.reset();
    configAccounts_ = accounts;
    // A project that names no account stays. Both lists are filtered, because a project removed
    // from watched_ alone would remain in original_ and make dirty() true.
    auto gone = [&](const WatchedProject& project) {
        if (!project.account) return false;
        return std::none_of(accounts.begin(), accounts.end(),
                            [&](const ProjectAccount& account) { return account.id == *project.account; });
    };
    std::erase_if(watched_, gone);
    std::erase_if(original_, gone);
    emit changed();
}

void ProjectsDraft::dropChoices() {
    if (!choices_) return;
    choices_.reset();
    emit changed();
}

void ProjectsDraft::fetchChoices() {
    if (loadingChoices_) return;
    // Set before runFetch() starts, so that a second call returns early; runFetch() clears it
    // after success and failure alike. A failed fetch keeps the earlier choices_.
    loadingChoices_ = true;
    choicesError_.reset();
    emit changed();
    runFetch();
}

QCoro::Task<> ProjectsDraft::runFetch() {
    QPointer<ProjectsDraft> self(this);
    std::optional<ProjectChoices> fetched;
    std::optional<std::string> error;
    try {
        fetched = co_await host_.loadProjectChoices(true);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!self) co_return;
    if (fetched) choices_ = std::move(fetched);
    else choicesError_ = error.value_or("Projekty se nepodařilo načíst.");
    loadingChoices_ = false;
    emit changed();
}

// ---- Saving ----

void ProjectsDraft::save(const BotSettings& over) {
    if (saving_) return;
    saving_ = true;
    saved_ = false;
    // Two snapshots are needed: `list` is what gets written, as prepared by readyToSave(), while
    // `edited` is the list exactly as the user left it, which didSave() compares with watched_ to
    // notice later edits.
    std::vector<WatchedProject> edited = watched_;
    std::vector<WatchedProject> list = WatchedProject::readyToSave(watched_, original_, over);
    emit changed();
    runSave(std::move(list), std::move(edited));
}

// Both lists come by value because the coroutine can outlive save(), whose locals are gone by the
// time the host answers.
QCoro::Task<> ProjectsDraft::runSave(std::vector<WatchedProject> list, std::vector<WatchedProject> edited) {
    QPointer<ProjectsDraft> self(this);
    std::vector<std::string> problems;
    try {
        problems = co_await host_.saveProjects(list);
    } catch (const std::exception& error) {
        problems = {error.what()};
    }
    if (!self) co_return;
    problems_ = std::move(problems);
    saving_ = false;
    if (problems_.empty()) didSave(std::move(list), edited);
    emit changed();
}

void ProjectsDraft::didSave(std::vector<WatchedProject> saved, const std::vector<WatchedProject>& edited) {
    // The written list may differ from the edited one, so both members take it when nothing was
    // edited meanwhile, and dirty() turns false. If a project C was added during the write,
    // watched_ keeps it, original_ lacks it, and the draft stays dirty.
    original_ = saved;
    // Edits made while the file was written stay, and keep the draft dirty.
    if (watched_ == edited) watched_ = std::move(saved);
    forgetRemembered();
    saved_ = true;
    emit changed();
}

void ProjectsDraft::forgetRemembered() {
    rememberedModels_.clear();
    rememberedCodexModels_.clear();
    rememberedTickets_.clear();
}

// ---- Watching ----

bool ProjectsDraft::isWatched(const std::string& key) const {
    return std::any_of(watched_.begin(), watched_.end(), [&](const WatchedProject& p) { return p.key == key; });
}

void ProjectsDraft::setWatched(const ProjectListing::Row& row, bool on) {
    if (!on) {
        // Removes all entries with the key, whereas the setters change the first one.
        if (std::erase_if(watched_, [&](const WatchedProject& p) { return p.key == row.key; }) > 0) emit changed();
        return;
    }
    if (isWatched(row.key)) return;
    if (row.choice) {
        watched_.push_back(WatchedProject::added(*row.choice, defaultPath_));
    } else {
        // The default project starts with the global ticket settings; another project starts
        // without tickets until a source is chosen.
        const auto tickets = row.key == defaultPath_ ? WatchedProject::Tickets::inherited()
                                                     : WatchedProject::Tickets::none();
        watched_.push_back(WatchedProject::make(row.path, row.key, row.account, std::nullopt, std::nullopt, tickets));
    }
    emit changed();
}

std::optional<WatchedProject> ProjectsDraft::project(const std::string& key) const {
    auto found = std::find_if(watched_.begin(), watched_.end(), [&](const WatchedProject& p) { return p.key == key; });
    if (found == watched_.end()) return std::nullopt;
    return *found;
}

// ---- Per-project settings ----

void ProjectsDraft::change_(const std::string& key, const std::function<void(WatchedProject&)>& change) {
    auto found = std::find_if(watched_.begin(), watched_.end(), [&](const WatchedProject& p) { return p.key == key; });
    if (found == watched_.end()) return;
    // The change runs on a copy, which allows the comparison that suppresses a needless signal and
    // leaves the list untouched if the change throws. The callback must not keep the reference, as
    // the copy ends with this call.
    WatchedProject copy = *found;
    change(copy);
    if (copy == *found) return;
    *found = std::move(copy);
    emit changed();
}

void ProjectsDraft::setTicketSource(TicketSource source, const std::string& key) {
    change_(key, [&](WatchedProject& project) {
        // Read before the switch, since the replaced settings are filed under the source being
        // left. Going from Linear to Jira stores the Linear tickets under the project and Linear,
        // where the switch back finds them.
        const TicketSource previous = project.ticketSource();
        std::optional<WatchedProject::Tickets> restoring;
        if (auto kept = rememberedTickets_.find({key, source}); kept != rememberedTickets_.end())
            restoring = kept->second;
        if (auto replaced = project.setTicketSource(source, restoring, inheritedKeyFile_))
            rememberedTickets_[{key, previous}] = std::move(*replaced);
    });
}

void ProjectsDraft::setTeamKey(const std::string& teamKey, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setTeamKey(teamKey, inheritedKeyFile_); });
}

void ProjectsDraft::setApiKeyFile(const std::string& file, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setApiKeyFile(file); });
}

void ProjectsDraft::setJiraSite(const std::string& site, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setJiraSite(site); });
}

void ProjectsDraft::setJiraProject(const std::string& projectKey, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setJiraProject(projectKey); });
}

void ProjectsDraft::setJiraUser(const std::string& user, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setJiraUser(user); });
}

void ProjectsDraft::tokenStored(const std::string& site, const std::string& key) {
    // Lower-casing makes spellings that differ in case count as one site. This signal is separate
    // from the one of change_(), which stays silent when the project is not watched.
    if (storedTokenSites_.insert(lowercased(site)).second) emit changed();
    change_(key, [](WatchedProject& project) { project.useStoredJiraToken(); });
}

void ProjectsDraft::setTargetBranches(const std::string& text, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.setTargetBranches(text); });
}

void ProjectsDraft::setAccount(const std::string& accountID, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.account = accountID; });
}

// Serves both directions of the switch: the toggle is offered the override put aside for the key
// and returns the one it removed, if any, which is then kept for the next time. Unwatching a
// project does not clear the entry; a load or a successful save does.
template <class Override>
void ProjectsDraft::setOwn(
    const std::string& key, std::map<std::string, Override>& remembered,
    const std::function<std::optional<Override>(WatchedProject&, std::optional<Override>)>& toggle) {
    change_(key, [&](WatchedProject& project) {
        std::optional<Override> restoring;
        if (auto kept = remembered.find(key); kept != remembered.end()) restoring = kept->second;
        if (auto removed = toggle(project, std::move(restoring))) remembered[key] = std::move(*removed);
    });
}

void ProjectsDraft::setOwnModels(bool on, const std::string& key) {
    // The template argument is spelled out because a lambda converts to the std::function
    // parameter only when its type need not be deduced.
    setOwn<ModelOverride>(key, rememberedModels_, [on](WatchedProject& project, std::optional<ModelOverride> r) {
        return project.setOwnModels(on, std::move(r));
    });
}

void ProjectsDraft::setOwnCodexModels(bool on, const std::string& key) {
    setOwn<CodexOverride>(key, rememberedCodexModels_,
                          [on](WatchedProject& project, std::optional<CodexOverride> r) {
                              return project.setOwnCodexModels(on, std::move(r));
                          });
}

void ProjectsDraft::setProvider(std::optional<Provider> provider, const std::string& key) {
    // nullopt takes away the project's own choice, so that it inherits the global provider.
    change_(key, [&](WatchedProject& project) { project.provider = provider; });
}

void ProjectsDraft::setPostMode(std::optional<PostMode> mode, const std::string& key) {
    change_(key, [&](WatchedProject& project) { project.postMode = mode; });
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_projects_draft.cpp"
