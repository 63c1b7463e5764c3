/*
 * Creates watched projects and applies the edits made to them. The ticket settings hold one
 * alternative at a time, and the Jira setters and setApiKeyFile do nothing unless theirs is the
 * current one, so setTicketSource has to come first; setTeamKey switches by itself. Switching a
 * ticket source or own models off returns the replaced details, which the caller can keep and hand
 * back later as `restoring`. readyToSave then settles the model caps of a whole list against the
 * saved projects.
 */
#include "core/watched_project.h"

#include "core/account_form.h"
#include "core/text.h"

#include <unicode/utf8.h>

#include <utility>

namespace tessaline {

WatchedProject WatchedProject::make(std::string path, std::optional<std::string> key,
                                    std::optional<std::string> account, std::optional<std::int64_t> gitlabID,
                                    std::optional<std::vector<std::string>> targetBranches, Tickets tickets,
                                    std::optional<ModelOverride> models, std::optional<Provider> provider,
                                    std::optional<CodexOverride> codexModels,
                                    std::optional<PostMode> postMode) {
    WatchedProject project;
    // The path doubles as the key when none is given. It is copied here, so this must run before
    // the path is moved from on the next line.
    project.key = key ? std::move(*key) : path;
    project.path = std::move(path);
    project.account = std::move(account);
    project.gitlabID = gitlabID;
    project.targetBranches = std::move(targetBranches);
    project.tickets = std::move(tickets);
    project.models = std::move(models);
    project.provider = provider;
    project.codexModels = std::move(codexModels);
    project.postMode = postMode;
    return project;
}

WatchedProject WatchedProject::added(const ProjectChoices::Choice& choice, std::string_view defaultPath) {
    WatchedProject project;
    project.key = choice.key;
    project.path = choice.path;
    project.account = choice.account;
    // For any other forge the ID stays absent, even if the choice carries one.
    if (choice.forge == "gitlab") project.gitlabID = choice.gitlabId;
    // Only the project at the default path starts out with the inherited tickets; each other one
    // starts with none.
    project.tickets = choice.key == defaultPath ? Tickets::inherited() : Tickets::none();
    return project;
}

WatchedProject WatchedProject::added(std::string_view path, std::string_view defaultPath) {
    WatchedProject project;
    project.key = std::string(path);
    project.path = std::string(path);
    project.tickets = path == defaultPath ? Tickets::inherited() : Tickets::none();
    return project;
}

// ---- Tickets ----

std::string WatchedProject::teamKey() const {
    const Tickets::Team* team = tickets.asTeam();
    // Empty both without a team and for a team whose key is not filled in yet; ticketSource tells
    // the two apart.
    return team ? team->key : std::string();
}

std::optional<std::string> WatchedProject::apiKeyFile() const {
    const Tickets::Team* team = tickets.asTeam();
    return team ? team->apiKeyFile : std::nullopt;
}

std::optional<JiraTickets> WatchedProject::jira() const {
    const JiraTickets* jira = tickets.asJira();
    return jira ? std::optional<JiraTickets>(*jira) : std::nullopt;
}

TicketSource WatchedProject::ticketSource() const {
    if (tickets.asTeam()) return TicketSource::linear;
    if (tickets.asJira()) return TicketSource::jira;
    if (tickets.isNone()) return TicketSource::none;
    // What remains after the three checks. A new kind of tickets needs its own check above, or it
    // would be reported as inherited.
    return TicketSource::inherited;
}

std::optional<WatchedProject::Tickets>
WatchedProject::setTicketSource(TicketSource source, std::optional<Tickets> restoring,
                                std::optional<std::string> fallbackKeyFile) {
    // Choosing the current source again changes nothing and ignores `restoring`, so details
    // already entered are not overwritten.
    if (ticketSource() == source) return std::nullopt;
    Tickets next;
    switch (source) {
    case TicketSource::inherited:
        next = Tickets::inherited();
        break;
    case TicketSource::none:
        next = Tickets::none();
        break;
    case TicketSource::linear:
        // The restored tickets are taken as they are, without a check that they fit `source`; the
        // caller must pass ones of the matching kind.
        next = restoring ? std::move(*restoring) : Tickets::team("", std::move(fallbackKeyFile));
        break;
    case TicketSource::jira:
        next = restoring ? std::move(*restoring) : Tickets::jira(JiraTickets{});
        break;
    }
    Tickets replaced = std::exchange(tickets, std::move(next));
    // Only these two kinds carry details worth handing back; inherited and none can be recreated
    // from the source alone.
    if (replaced.asTeam() || replaced.asJira()) return replaced;
    return std::nullopt;
}

void WatchedProject::setTeamKey(std::string_view key, std::optional<std::string> fallbackKeyFile) {
    // Read before `tickets` is replaced below, since the file lives in the old value. The fallback
    // is used only when no file was set, and any Jira settings are lost.
    std::optional<std::string> file = apiKeyFile();
    if (!file) file = std::move(fallbackKeyFile);
    tickets = Tickets::team(std::string(trimmedBlanks(key)), std::move(file));
}

void WatchedProject::setApiKeyFile(std::optional<std::string> file) {
    if (auto* team = std::get_if<Tickets::Team>(&tickets.value)) team->apiKeyFile = std::move(file);
}

void WatchedProject::setJiraSite(std::string_view site) {
    auto* jira = std::get_if<JiraTickets>(&tickets.value);
    if (!jira) return;
    std::string host = AccountForm::normalizedHost(site);
    // The cloud ID belongs to the old site, so another host clears it. The comparison must come
    // before the site is overwritten; entering the same host again keeps the ID.
    if (!sameHost(host, jira->site)) jira->cloudId.reset();
    jira->site = std::move(host);
}

// Stored trimmed and in upper case, so " abc " becomes "ABC".
void WatchedProject::setJiraProject(std::string_view projectKey) {
    if (auto* jira = std::get_if<JiraTickets>(&tickets.value))
        jira->projectKey = uppercased(trimmed(projectKey));
}

void WatchedProject::setJiraUser(std::string_view user) {
    if (auto* jira = std::get_if<JiraTickets>(&tickets.value)) jira->user = trimmed(user);
}

void WatchedProject::useStoredJiraToken() {
    if (auto* jira = std::get_if<JiraTickets>(&tickets.value)) jira->tokenFile.reset();
}

// ---- Target branches ----

std::string WatchedProject::targetBranchesText() const {
    // Joined with separators that branches() splits at. An absent list gives empty text, which
    // setTargetBranches turns back into an absent list.
    return targetBranches ? joinedTexts(*targetBranches, ", ") : std::string();
}

void WatchedProject::setTargetBranches(std::string_view text) {
    targetBranches = branches(text);
}

// Splits at commas and at whitespace alike: "main, dev release" gives three names. Order and
// duplicates are kept.
std::optional<std::vector<std::string>> WatchedProject::branches(std::string_view text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    auto cut = [&](std::size_t end) {
        // Adjacent separators, as in ", ", leave nothing between them, and such empty pieces are
        // skipped.
        if (end > start) found.emplace_back(text.substr(start, end - start));
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t at = offset;
        UChar32 c = 0;
        // Moves `offset` past one whole code point, so `at` is where the separator begins and
        // `offset` where the next name may start. Malformed bytes give a negative value and stay
        // part of the name.
        U8_NEXT(bytes, offset, length, c);
        if (c == ',' || (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c)))) {
            cut(static_cast<std::size_t>(at));
            start = static_cast<std::size_t>(offset);
        }
    }
    // The last name has no separator after it.
    cut(text.size());
    // No names means no list, never an empty one.
    if (found.empty()) return std::nullopt;
    return found;
}

// ---- Own models ----

namespace {

template <class Override>
std::optional<Override> switchOwn(std::optional<Override>& field, bool wanted,
                                  std::optional<Override> restoring) {
    // Hands the old override to the caller and clears the field in one step.
    if (!wanted) return std::exchange(field, std::nullopt);
    // An override already in place wins over `restoring`; with neither, a default one is created.
    if (!field) field = restoring ? std::move(restoring) : std::optional<Override>(Override{});
    return std::nullopt;
}

} // namespace

std::optional<ModelOverride> WatchedProject::setOwnModels(bool wanted,
                                                          std::optional<ModelOverride> restoring) {
    return switchOwn(models, wanted, std::move(restoring));
}

std::optional<CodexOverride> WatchedProject::setOwnCodexModels(bool wanted,
                                                               std::optional<CodexOverride> restoring) {
    return switchOwn(codexModels, wanted, std::move(restoring));
}

std::vector<WatchedProject> WatchedProject::readyToSave(std::vector<WatchedProject> projects,
                                                        const std::vector<WatchedProject>& saved,
                                                        const BotSettings& global) {
    // The list was taken by value, so these changes reach the caller only through the result.
    for (WatchedProject& project : projects) {
        if (!project.models) continue;
        std::optional<ModelOverride> previous;
        for (const WatchedProject& old : saved) {
            if (old.key == project.key) {
                // Projects are matched by key. For one not saved before, `previous` stays absent.
                previous = old.models;
                break;
            }
        }
        // Runs before ensureCaps, which therefore has the last word on the caps that are saved.
        project.models->dropUnusedNewCaps(previous, global);
        project.models->ensureCaps(global);
    }
    return projects;
}

} // namespace tessaline
