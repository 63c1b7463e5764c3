/*
 * Turns a configuration document into watched projects, and an edited list of projects back into
 * one replacement for the top-level "projects" array. Reading goes through Context, which resolves
 * an entry's account first because the project's key depends on it. For writing, changes() reads
 * the entries again, pairs them with the edited projects by key, and hands each differing pair to
 * writing(), which edits the original JSON field by field. No state is kept between calls, and the
 * configuration passed in is not modified. AccountRemoval::plan() reuses the same reading to find
 * the projects that use an account.
 */
#include "core/projects_config.h"

#include "core/bot_defaults.h"
#include "core/forge.h"
#include "core/json_members.h"
#include "core/text.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace tessaline {

// ---------------------------------------------------------------------------
// Errors

ProjectsConfigError::ProjectsConfigError(Kind kind, std::vector<std::string> keys)
    : std::runtime_error(kind == Kind::needsMigration
                             ? "konfigurace je ve starém tvaru (" + joinedTexts(keys, ", ") +
                                   "); nejdřív ji převede `tessaline config migrate`"
                             : "projekt " + joinedTexts(keys, ", ") +
                                   " nemá účet a žádný z účtů v konfiguraci nepatří na jeho server; "
                                   "vyberte ho v seznamu projektů, kde se účet doplní"),
      kind_(kind), keys_(std::move(keys)) {}

// Both factories go through the private constructor. The base class is initialised before the
// members there, so the message is built from the keys before they are moved into keys_.
ProjectsConfigError ProjectsConfigError::needsMigration(std::vector<std::string> keys) {
    return ProjectsConfigError(Kind::needsMigration, std::move(keys));
}

ProjectsConfigError ProjectsConfigError::accountNeeded(std::vector<std::string> keys) {
    return ProjectsConfigError(Kind::accountNeeded, std::move(keys));
}

namespace ProjectsConfig {

namespace {

using Tickets = WatchedProject::Tickets;

// An object whose first "path" member is a string.
bool isReadableEntry(const JSONValue& item) {
    return item.isObject() && stringMember(item, "path").has_value();
}

std::optional<std::vector<std::string>> targetBranches(const JSONValue& entry) {
    std::vector<std::string> branches;
    for (const JSONValue& item : arrayMember(entry, "targetBranches")) {
        if (auto branch = item.stringValue()) branches.push_back(std::move(*branch));
    }
    // A missing array, an empty one and one without any string all read as absent: ["main", 7]
    // gives {"main"}, while [7] gives nothing.
    if (branches.empty()) return std::nullopt;
    return branches;
}

// The form of the member decides the state: missing means inherited, anything but an object (null
// included) means none, and an object means Jira or a team. writingTickets() has to stay the
// inverse of this, because changes() compares what is read here with the edited project.
Tickets tickets(const JSONValue& entry) {
    const JSONValue* tickets = entry.find("tickets");
    if (tickets == nullptr) return Tickets::inherited();
    if (!tickets->isObject()) return Tickets::none();
    // An object with any other source, or with none, is read as a team. Missing texts become empty
    // strings, so an incomplete object still yields tickets of its kind.
    if (stringMember(*tickets, "source") == JiraTickets::source) {
        JiraTickets jira;
        jira.site = stringMember(*tickets, "site").value_or("");
        jira.projectKey = stringMember(*tickets, "projectKey").value_or("");
        jira.user = stringMember(*tickets, "user").value_or("");
        if (const JSONValue* token = tickets->find("token")) jira.tokenFile = stringMember(*token, "file");
        jira.cloudId = stringMember(*tickets, "cloudId");
        return Tickets::jira(std::move(jira));
    }
    return Tickets::team(stringMember(*tickets, "teamKey").value_or(""),
                         stringMember(*tickets, "apiKeyFile"));
}

std::optional<PostMode> postMode(const JSONValue& entry) {
    const JSONValue* post = entry.find("post");
    if (post == nullptr) return std::nullopt;
    const std::optional<std::string> mode = stringMember(*post, "mode");
    return mode ? fromRaw<PostMode>(*mode) : std::nullopt;
}

std::optional<Provider> provider(const JSONValue& entry) {
    const std::optional<std::string> raw = stringMember(entry, "provider");
    return raw ? fromRaw<Provider>(*raw) : std::nullopt;
}

// The accounts and the home host of one document.
struct Context {
    std::vector<ProjectAccount> accounts;
    std::string homeHost;

    static Context of(const JSONValue& config) {
        // The qualification is needed: inside Context the plain names accounts and homeHost mean
        // its fields, which hide the functions.
        return {ProjectsConfig::accounts(config), ProjectsConfig::homeHost(config)};
    }

    // An entry that names an account gets exactly that one or nothing; an unknown id does not fall
    // back to another account. Without a name the account is clear only when there is a single
    // one: with accounts a and b, an unnamed entry gives null. The pointer leads into this
    // Context's vector and is valid no longer than that.
    const ProjectAccount* account(const JSONValue& entry) const {
        if (const std::optional<std::string> id = stringMember(entry, "account")) {
            for (const ProjectAccount& account : accounts) {
                if (account.id == *id) return &account;
            }
            return nullptr;
        }
        return accounts.size() == 1 ? &accounts.front() : nullptr;
    }

    // Absent for anything but an object with a string "path".
    std::optional<WatchedProject> read(const JSONValue& entry) const {
        std::optional<std::string> path = stringMember(entry, "path");
        if (!entry.isObject() || !path) return std::nullopt;
        WatchedProject project;
        const ProjectAccount* resolved = account(entry);
        if (resolved != nullptr) {
            project.account = resolved->id;
            // The key is made while path still holds its text; path is moved into the project
            // further down, so that move has to stay after this branch.
            project.key = ProjectKey::make(resolved->forge, resolved->host, *path, homeHost);
        } else {
            // Without a resolved account there is no host to build a key from, so the bare path
            // serves as the key. An unknown id is kept as written, so writing() sees no change of
            // account and leaves it in the entry.
            project.account = stringMember(entry, "account");
            project.key = *path;
        }
        project.path = std::move(*path);
        project.gitlabID = intMember(entry, "id");
        project.targetBranches = targetBranches(entry);
        project.tickets = tickets(entry);
        project.models = ModelOverride::read(entry);
        project.provider = provider(entry);
        project.codexModels = CodexOverride::read(entry);
        project.postMode = postMode(entry);
        return project;
    }
};

// The readable entries of a top-level array, each with the project it reads as.
struct ReadEntry {
    // The raw entry is kept beside the project so that changes() can write it back with the
    // members this code does not read.
    JSONValue entry;
    WatchedProject project;
};

std::vector<ReadEntry> readEntries(JSONItemRange array, const Context& context) {
    std::vector<ReadEntry> found;
    for (const JSONValue& item : array) {
        // Skipped items are absent from the result, and so also from the array that changes()
        // builds out of it.
        if (!isReadableEntry(item)) continue;
        if (std::optional<WatchedProject> project = context.read(item))
            found.push_back(ReadEntry{item, std::move(*project)});
    }
    return found;
}

// The same projects, ignoring order and repetitions.
bool sameSet(const std::vector<WatchedProject>& a, const std::vector<WatchedProject>& b) {
    // One direction is not enough: [p, q] covers [p], but [p] does not cover [p, q]. Whole
    // projects are compared, so the same key with one changed field counts as a different set.
    auto covers = [](const std::vector<WatchedProject>& all, const std::vector<WatchedProject>& some) {
        return std::all_of(some.begin(), some.end(), [&](const WatchedProject& project) {
            return std::find(all.begin(), all.end(), project) != all.end();
        });
    };
    return covers(a, b) && covers(b, a);
}

// ---- Writing one entry ----

// The account of a new project: on the home GitLab the first GitLab account
// of the home host, elsewhere the first account of the host its key names.
std::optional<std::string> account(const WatchedProject& project, const std::vector<ProjectAccount>& accounts,
                                   std::string_view homeHost) {
    // A key equal to the path carries no host, which here stands for the home GitLab.
    if (project.key == project.path) {
        for (const ProjectAccount& account : accounts) {
            if (account.forge == "gitlab" && sameHost(account.host, homeHost)) return account.id;
        }
        return std::nullopt;
    }
    // The host is what remains of the key once "/" and the path are cut from its end:
    // "gitx/team/app" with the path "team/app" has 13 characters, the suffix 9, so the first 4,
    // "gitx", are the host. A key that does not end this way yields no account.
    const std::string suffix = "/" + project.path;
    if (project.key.size() < suffix.size() ||
        project.key.compare(project.key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string_view host = std::string_view(project.key).substr(0, project.key.size() - suffix.size());
    for (const ProjectAccount& account : accounts) {
        if (sameHost(account.host, host)) return account.id;
    }
    return std::nullopt;
}

// Holds just what identifies the project; writing() with no previous project adds the other
// fields. The account may be left out, because Context::account() gives such an entry the sole
// account when there is one.
JSONValue newEntry(const WatchedProject& project) {
    JSONValue::Members members;
    if (project.account) members.push_back({"account", JSONValue::string(*project.account)});
    members.push_back({"path", JSONValue::string(project.path)});
    if (project.gitlabID) members.push_back({"id", JSONValue::fromInt(*project.gitlabID)});
    return JSONValue::object(std::move(members));
}

JSONValue stringArray(const std::vector<std::string>& texts) {
    JSONValue::Items items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(JSONValue::string(text));
    return JSONValue::array(std::move(items));
}

// Leaves "tickets" alone when it already is an object of the wanted kind;
// otherwise starts it over as {} so nothing of the other kind survives.
JSONValue ticketsObject(const JSONValue& entry, bool jira) {
    if (const JSONValue* tickets = entry.find("tickets"); tickets != nullptr && tickets->isObject()) {
        const bool isJira = stringMember(*tickets, "source") == JiraTickets::source;
        // Returning the entry untouched keeps members of the object that this code does not write.
        if (isJira == jira) return entry;
    }
    return entry.setting({"tickets"}, JSONValue::object());
}

// Inherited and none need different forms, a removed member and an explicit null, because
// tickets() tells them apart by whether the member exists.
JSONValue writingTickets(const Tickets& tickets, const JSONValue& entry) {
    if (tickets.isInherited()) return entry.removing({"tickets"});
    if (tickets.isNone()) return entry.setting({"tickets"}, JSONValue::null());
    if (const JiraTickets* jira = tickets.asJira()) {
        JSONValue result = ticketsObject(entry, true);
        result = result.setting({"tickets", "source"}, JSONValue::string(std::string(JiraTickets::source)));
        result = result.setting({"tickets", "site"}, JSONValue::string(jira->site));
        result = result.setting({"tickets", "projectKey"}, JSONValue::string(jira->projectKey));
        result = result.setting({"tickets", "user"}, JSONValue::string(jira->user));
        result = result.setting({"tickets", "token"},
                                jira->tokenFile
                                    ? JSONValue::object({{"file", JSONValue::string(*jira->tokenFile)}})
                                    : JSONValue::string(std::string(JiraTickets::storedToken)));
        // The object may be reused from the file, so an id that is no longer set has to be removed
        // explicitly or the old one would be read again.
        return jira->cloudId ? result.setting({"tickets", "cloudId"}, JSONValue::string(*jira->cloudId))
                             : result.removing({"tickets", "cloudId"});
    }
    // Inherited, none and Jira have all returned above, so a team is what is left to dereference.
    const Tickets::Team& team = *tickets.asTeam();
    JSONValue result = ticketsObject(entry, false);
    // The reused object may hold a source other than Jira's, which tickets() also reads as a team;
    // it is dropped here.
    result = result.removing({"tickets", "source"});
    result = result.setting({"tickets", "teamKey"}, JSONValue::string(team.key));
    if (team.apiKeyFile)
        return result.setting({"tickets", "apiKeyFile"}, JSONValue::string(*team.apiKeyFile));
    // Without a key file, an "apiKeyFile" already in the entry becomes null, and one that was not
    // there is not added.
    const JSONValue* written = result.find("tickets");
    if (written != nullptr && written->find("apiKeyFile") != nullptr)
        return result.setting({"tickets", "apiKeyFile"}, JSONValue::null());
    return result;
}

// The fields of `project` that differ from `previous` (the project read from
// this entry; absent for a new entry), written into the entry.
JSONValue writing(const WatchedProject& project, const std::optional<WatchedProject>& previous,
                  JSONValue entry) {
    // A project without an account does not erase the one in the entry. For a new entry newEntry()
    // has already written it, so previous is required here.
    if (previous && project.account && project.account != previous->account)
        entry = entry.setting({"account"}, JSONValue::string(*project.account));

    // The pointer separates two cases that an optional alone would merge: null for a new entry,
    // and a pointer to an empty optional for an entry read without branches.
    const auto* oldBranches = previous ? &previous->targetBranches : nullptr;
    if (project.targetBranches) {
        if (!oldBranches || *oldBranches != project.targetBranches)
            entry = entry.setting({"targetBranches"}, stringArray(*project.targetBranches));
    } else if (oldBranches && *oldBranches) {
        // Reached only when the entry had readable branches. One with "targetBranches": [] reads
        // as absent, so it differs in nothing and keeps its empty array.
        entry = entry.removing({"targetBranches"});
    }

    if (!previous || previous->tickets != project.tickets) entry = writingTickets(project.tickets, entry);

    const std::optional<ModelOverride> oldModels = previous ? previous->models : std::nullopt;
    if (project.models != oldModels) entry = ModelOverride::write(project.models, oldModels, entry);

    const std::optional<Provider> oldProvider = previous ? previous->provider : std::nullopt;
    // Absence is written only if a provider was read before. A member that reads as absent
    // therefore stays in the entry until a provider is set.
    if (!project.provider) {
        if (oldProvider) entry = entry.removing({"provider"});
    } else if (!previous || project.provider != oldProvider) {
        entry = entry.setting({"provider"}, JSONValue::string(std::string(rawValue(*project.provider))));
    }

    const std::optional<PostMode> oldMode = previous ? previous->postMode : std::nullopt;
    // Clearing the mode removes the whole "post" member, while setting one writes just "mode"
    // inside it.
    if (!project.postMode) {
        if (oldMode) entry = entry.removing({"post"});
    } else if (!previous || project.postMode != oldMode) {
        entry = entry.setting({"post", "mode"}, JSONValue::string(std::string(rawValue(*project.postMode))));
    }

    const std::optional<CodexOverride> oldCodex = previous ? previous->codexModels : std::nullopt;
    if (project.codexModels != oldCodex) entry = CodexOverride::write(project.codexModels, oldCodex, entry);
    return entry;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

Shape shape(const JSONValue& config) {
    return arrayMember(config, "accounts") || arrayMember(config, "projects") ? Shape::new_ : Shape::old;
}

std::string homeHost(const JSONValue& config) {
    if (const JSONValue* gitlab = config.find("gitlab")) {
        if (std::optional<std::string> host = stringMember(*gitlab, "host")) return std::move(*host);
    }
    return std::string(BotDefaults::gitlabHost());
}

std::vector<ProjectAccount> accounts(const JSONValue& config) {
    std::vector<ProjectAccount> found;
    for (const JSONValue& item : arrayMember(config, "accounts")) {
        if (std::optional<ProjectAccount> account = ProjectAccount::from(item))
            found.push_back(std::move(*account));
    }
    // The implicit account also stands in when "accounts" has elements but none of them is valid,
    // so the result has at least one account. listsAccounts() still answers true for such a file.
    if (found.empty())
        found.push_back(ProjectAccount{std::string(implicitAccountID), "gitlab", homeHost(config)});
    return found;
}

bool listsAccounts(const JSONValue& config) {
    return arrayMember(config, "accounts").size() > 0;
}

std::vector<WatchedProject> watched(const JSONValue& config, std::string_view defaultPath) {
    const Context context = Context::of(config);
    JSONItemRange array;
    if (shape(config) == Shape::new_) {
        array = arrayMember(config, "projects");
    } else {
        const JSONValue* gitlab = config.find("gitlab");
        if (gitlab != nullptr) array = arrayMember(*gitlab, "projects");
        // This tests for an array, not for its contents: an empty "projects" array watches
        // nothing, while a missing one watches the default project.
        if (!array) {
            const JSONValue entry =
                JSONValue::object({{"path", JSONValue::string(std::string(defaultPath))}});
            // The dereference holds because the entry was just built as an object with a string
            // path. In the old shape "accounts" is not an array, so the implicit account is the
            // only one and resolves for this entry.
            return {*context.read(entry)};
        }
    }
    std::vector<WatchedProject> projects;
    for (ReadEntry& read : readEntries(array, context))
        projects.push_back(std::move(read.project));
    return projects;
}

std::vector<WatchedProject> projects(std::string_view accountID, const JSONValue& config) {
    std::vector<WatchedProject> found;
    for (ReadEntry& read : readEntries(arrayMember(config, "projects"), Context::of(config))) {
        // An entry without a name counts for the sole account. With two or more accounts it has no
        // account and matches no id. An entry naming an unlisted id matches that id.
        if (read.project.account == accountID) found.push_back(std::move(read.project));
    }
    return found;
}

std::vector<std::string> oldShapeKeys(const JSONValue& config) {
    std::vector<std::string> found;
    const JSONValue* gitlab = config.find("gitlab");
    if (gitlab == nullptr) return found;
    for (std::string_view name : {"projects", "projectId", "cloneUrl", "passTokenFile"}) {
        const JSONValue* value = gitlab->find(name);
        if (value != nullptr && !value->isNull()) found.push_back("gitlab." + std::string(name));
    }
    return found;
}

// ---------------------------------------------------------------------------
// Writing

ConfigChangeSet changes(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                        const JSONValue& config) {
    if (shape(config) == Shape::old) {
        // Compared before looking for old keys, so saving an unedited old file does not ask for a
        // migration.
        if (sameSet(watched(config, defaultPath), projects)) return {};
        // An old-shape file without any of these keys, such as {}, passes on and gets its first
        // top-level "projects" array, which makes it a file of the new shape.
        if (std::vector<std::string> keys = oldShapeKeys(config); !keys.empty())
            throw ProjectsConfigError::needsMigration(std::move(keys));
    } else if (arrayMember(config, "projects") && watched(config, defaultPath) == projects) {
        // The list as read: nothing is written, so that a hand-edited file
        // keeps every byte (a repeated "projects" key is never overwritten by
        // the first one).
        return {};
    }

    // The first edited project of a key is the one written.
    std::map<std::string_view, const WatchedProject*> edited;
    // The map holds views of the keys and pointers to the elements of projects, so that vector
    // must stay unchanged while the map is in use.
    for (const WatchedProject& project : projects)
        edited.emplace(project.key, &project);

    const Context context = Context::of(config);
    JSONValue::Items output;
    // Owns copies of the keys, since the entries read in the first loop are gone by the time the
    // second loop checks against them.
    std::set<std::string> written;
    // Kept entries follow the order of the file, not of the edited list, and new ones come after
    // them. With A, B, A in the file and C, changed B, A as the edit, this loop outputs A and the
    // changed B, and the next one appends C.
    for (ReadEntry& read : readEntries(arrayMember(config, "projects"), context)) {
        const auto found = edited.find(read.project.key);
        if (found == edited.end()) continue;                    // no longer watched
        if (!written.insert(read.project.key).second) continue; // a repeated entry of the file
        const WatchedProject& project = *found->second;
        output.push_back(project == read.project ? read.entry : writing(project, read.project, read.entry));
    }

    std::vector<std::string> missing;
    for (const WatchedProject& edit : projects) {
        // The set is shared with the loop above, so this skips both the keys already written from
        // the file and later repetitions within the edited list.
        if (!written.insert(edit.key).second) continue;
        WatchedProject project = edit;
        // With a single account the choice is clear and the entry may go without a name. From two
        // on, Context::account() could not resolve an unnamed entry, so an account has to be found
        // by host now.
        if (!project.account && context.accounts.size() >= 2) {
            if (std::optional<std::string> id = account(project, context.accounts, context.homeHost))
                project.account = std::move(id);
            else
                missing.push_back(project.key);
        }
        output.push_back(writing(project, std::nullopt, newEntry(project)));
    }
    // Thrown after the loop so that one error names every new project lacking an account. The
    // output built so far is discarded.
    if (!missing.empty()) throw ProjectsConfigError::accountNeeded(std::move(missing));

    return {ConfigChange{{"projects"}, JSONValue::array(std::move(output))}};
}

JSONValue apply(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                const JSONValue& config) {
    return ConfigDocument::applying(config, changes(projects, defaultPath, config));
}

bool needsMigration(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                    const JSONValue& config) {
    // Looks at the shape and the set alone, so {} with an added project gives true here, although
    // changes() would write it without throwing because it has no old keys.
    if (shape(config) == Shape::new_) return false;
    return !sameSet(watched(config, defaultPath), projects);
}

} // namespace ProjectsConfig

// ---------------------------------------------------------------------------
// Removing an account

AccountRemoval AccountRemoval::plan(std::string_view accountID, const JSONValue& config) {
    // An empty object lists no accounts, so "default" gives implicit and any other id gives
    // direct.
    if (!ProjectsConfig::listsAccounts(config))
        return accountID == ProjectsConfig::implicitAccountID ? implicit() : direct();
    std::vector<std::string> keys;
    // Entries sharing a key each add it, so a key can appear more than once in the result.
    for (const WatchedProject& project : ProjectsConfig::projects(accountID, config))
        keys.push_back(project.key);
    return keys.empty() ? direct() : withProjects(std::move(keys));
}

} // namespace tessaline
