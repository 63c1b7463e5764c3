/*
 * Words a project's ticket source and credential state as one short Czech line. sentence decides
 * whether the edited setting or the bot's report is described; draftFacts or reportedFacts reduces
 * that input to a Facts value, and line words the value the same way for both, taking the
 * credential phrase from linearKey or jiraToken. lastTickets and sitesWithStoredToken condense run
 * records and reports into the kind of ticket text and site set that sentence accepts. Nothing is
 * remembered between calls, so each result depends on the arguments alone.
 */
#include "core/tickets_summary.h"

#include "core/text.h"

#include <utility>

namespace tessaline::TicketsSummary {

namespace {

constexpr std::string_view separator = " · ";
constexpr std::string_view afterSaving = "projeví se po uložení";

// What the line is built from.
struct Facts {
    enum class Kind { incomplete, none, linear, jira };

    Kind kind = Kind::none;
    TicketSource incompleteSource = TicketSource::linear; // only for `incomplete`
    // Changes only the label of a Linear line, to "Linear (podle configu)".
    bool inherited = false;
    std::string project{}; // the Jira project key or the Linear team key
    std::string site{};    // Jira only
    // An unknown key yields no phrase, so the credential part is simply left out of the line.
    Key key = Key::unknown();
};

Facts noneFacts() {
    return Facts{};
}

Facts incompleteFacts(TicketSource source) {
    Facts facts;
    facts.kind = Facts::Kind::incomplete;
    facts.incompleteSource = source;
    return facts;
}

// A leading "~" stands for the home folder ("~" and "~/…").
std::string expandingTilde(std::string_view path, std::string_view home) {
    if (path == "~") return std::string(home);
    // Only "~/" is expanded; a form such as "~name/x" falls through and stays as written.
    if (path.starts_with("~/")) {
        std::string expanded(home);
        // The rest of the path brings its own "/", so trailing ones are cut from the home:
        // "/home/u/" and "~/a.key" give "/home/u/a.key". The size check leaves a home of "/" for
        // the next step, which empties it so that "~/x" becomes "/x" and not "//x".
        while (expanded.size() > 1 && expanded.back() == '/')
            expanded.pop_back();
        if (expanded == "/") expanded.clear();
        expanded += path.substr(1);
        return expanded;
    }
    return std::string(path);
}

// Whether the file exists, as far as the bot's report says.
std::optional<bool> presence(std::string_view path, const std::optional<ProjectTickets>& reported,
                             std::string_view home) {
    // The report speaks of a single credential file, so without one nothing is known about this
    // path.
    if (!reported || !reported->credentialFile) return std::nullopt;
    const std::string& file = *reported->credentialFile;
    // The setting may say "~/a.key" where the report gives the full path, so both spellings are
    // compared. For a different file the report's answer would be about the wrong path, hence the
    // unknown result below.
    if (file == path || file == expandingTilde(path, home)) return reported->credentialPresent;
    return std::nullopt;
}

Facts fileOrMissing(Facts facts, const std::optional<std::string>& file,
                    const std::optional<ProjectTickets>& reported, std::string_view home) {
    // A Linear source without a key file counts as missing, not unknown, so the line says outright
    // that there is no API key.
    facts.key = file ? Key::file(*file, presence(*file, reported, home)) : Key::missing();
    return facts;
}

// Reads the edited setting. The report serves only to tell whether a named file exists; the
// source, project and site come from the draft or, for an inherited setting, from the global
// Linear section.
Facts draftFacts(const WatchedProjectTickets& draft, const std::optional<ProjectTickets>& reported,
                 const LinearSection& linear, const std::set<std::string>& storedTokenSites,
                 std::string_view home) {
    if (const JiraTickets* jira = draft.asJira()) {
        // Incomplete entries stop here, so the facts below are built only from a Jira setting that
        // reports no problems.
        if (!jira->problems().empty()) return incompleteFacts(TicketSource::jira);
        Facts facts;
        facts.kind = Facts::Kind::jira;
        facts.project = jira->projectKey;
        facts.site = jira->site;
        // A named token file takes precedence over the bot's store. The set holds lower-case
        // sites, so the typed site is lowered before the lookup; "Firma.atlassian.net" would
        // otherwise not be found.
        facts.key = jira->tokenFile ? Key::file(*jira->tokenFile, presence(*jira->tokenFile, reported, home))
                                    : Key::stored(storedTokenSites.contains(lowercased(jira->site)));
        return facts;
    }
    if (const WatchedProjectTickets::Team* team = draft.asTeam()) {
        if (team->key.empty()) return incompleteFacts(TicketSource::linear);
        Facts facts;
        facts.kind = Facts::Kind::linear;
        facts.project = team->key;
        return fileOrMissing(std::move(facts), team->apiKeyFile, reported, home);
    }
    if (draft.isInherited()) {
        // With a blank global team there is nothing to inherit, and the result is the same as for
        // an explicit "none".
        if (auto team = nonBlank(linear.team)) {
            Facts facts;
            facts.kind = Facts::Kind::linear;
            facts.inherited = true;
            facts.project = std::move(*team);
            return fileOrMissing(std::move(facts), linear.apiKeyFile, reported, home);
        }
    }
    return noneFacts();
}

// Reads the bot's report. The key is settled first because both sources share it; it is dropped if
// the report turns out to name neither Jira nor a Linear team.
Facts reportedFacts(const std::optional<ProjectTickets>& reported) {
    if (!reported) return noneFacts();
    Facts facts;
    if (reported->credential) {
        if (*reported->credential == JiraTickets::storedToken) {
            // A stored credential whose presence the report leaves out is taken as present.
            facts.key = Key::stored(reported->credentialPresent.value_or(true));
        } else if (reported->credentialFile) {
            // Any credential word other than "stored" is treated as a file once a path comes with
            // it.
            facts.key = Key::file(*reported->credentialFile, reported->credentialPresent);
        } else {
            facts.key = Key::stored(reported->credentialPresent.value_or(true));
        }
    } else {
        // Without a credential word, a presence entry of either value marks the key as missing;
        // with neither, the state is unknown and the line stays silent about it.
        facts.key = reported->credentialPresent ? Key::missing() : Key::unknown();
    }
    if (reported->isJira()) {
        facts.kind = Facts::Kind::jira;
        facts.project = reported->projectKey.value_or("");
        facts.site = reported->site.value_or("");
        return facts;
    }
    // Every source word other than "jira" arrives here and is shown as Linear, provided that it
    // has a team.
    if (auto team = nonBlank(reported->team)) {
        facts.kind = Facts::Kind::linear;
        facts.inherited = reported->inherited;
        facts.project = std::move(*team);
        return facts;
    }
    return noneFacts();
}

// The trimmed ticket when it belongs to the project ("<project>-…", any case).
std::optional<std::string> ticketOfProject(const std::optional<std::string>& lastTicket,
                                           std::string_view project) {
    auto ticket = nonBlank(lastTicket);
    if (!ticket) return std::nullopt;
    // The hyphen is part of the prefix so that project "QRT" accepts "qrt-12" but not "QRTX-12".
    // Only the comparison is lower-cased; the ticket is returned in its own spelling.
    const std::string prefix = lowercased(std::string(project) + "-");
    if (!lowercased(*ticket).starts_with(prefix)) return std::nullopt;
    return ticket;
}

std::string line(const Facts& facts, bool fromDraft, const std::optional<std::string>& lastTicket,
                 std::string_view home) {
    std::vector<std::string> parts;
    switch (facts.kind) {
    case Facts::Kind::incomplete:
        // Returns at once, so an incomplete setting gets neither the last ticket nor the note
        // about saving.
        return facts.incompleteSource == TicketSource::jira ? "Jira · údaje zatím nejsou úplné"
                                                            : "Linear · tým zatím není zadaný";
    case Facts::Kind::none:
        parts = {"Žádné tickety", "review vychází z popisu MR"};
        break;
    case Facts::Kind::jira:
        parts = {"Jira " + facts.project, facts.site};
        if (auto token = jiraToken(facts.key, home)) parts.push_back(std::move(*token));
        break;
    case Facts::Kind::linear:
        parts = {facts.inherited ? "Linear (podle configu)" : "Linear", "tým " + facts.project};
        if (auto key = linearKey(facts.key, home)) parts.push_back(std::move(*key));
        break;
    }
    // The last ticket may date from an earlier source of the project, so it is shown only when its
    // prefix fits the current one. For example, a complete draft for "QRT" with a stored token and
    // last ticket "QRT-12" ends "token uložený · poslední review: QRT-12 · projeví se po uložení".
    if (facts.kind == Facts::Kind::jira || facts.kind == Facts::Kind::linear) {
        if (auto ticket = ticketOfProject(lastTicket, facts.project)) {
            parts.push_back("poslední review: " + *ticket);
        }
    }
    if (fromDraft) parts.emplace_back(afterSaving);
    return joinedTexts(parts, separator);
}

} // namespace

std::optional<std::string> linearKey(const Key& key, std::string_view home) {
    if (const auto* file = std::get_if<Key::File>(&key.value)) {
        // The comparison holds only for a known false. An absent value is not equal to false, so a
        // file of unknown presence gets the neutral wording below.
        if (file->present == false) return "klíč v " + tilde(file->path, home) + " chybí";
        return "klíč z " + tilde(file->path, home);
    }
    if (const auto* stored = std::get_if<Key::Stored>(&key.value)) {
        return stored->present ? "klíč uložený" : "klíč chybí";
    }
    if (std::holds_alternative<Key::Missing>(key.value)) {
        return "bez API klíče: text ticketu se nenačte, review vychází z popisu MR";
    }
    return std::nullopt;
}

std::optional<std::string> jiraToken(const Key& key, std::string_view home) {
    if (const auto* file = std::get_if<Key::File>(&key.value)) {
        if (file->present == false) return "token v " + tilde(file->path, home) + " chybí";
        return "token ze souboru " + tilde(file->path, home);
    }
    if (const auto* stored = std::get_if<Key::Stored>(&key.value)) {
        return stored->present ? "token uložený" : "token chybí";
    }
    if (std::holds_alternative<Key::Missing>(key.value)) return "token chybí";
    return std::nullopt;
}

std::string sentence(const WatchedProjectTickets& draft, const std::optional<WatchedProjectTickets>& saved,
                     bool listed, const std::optional<ProjectTickets>& reported, const LinearSection& linear,
                     const std::set<std::string>& storedTokenSites,
                     const std::optional<std::string>& lastTicket, std::string_view home) {
    // The report describes the saved setting, so it is used only while the draft equals that. Any
    // edit, an unsaved project or an unlisted one switches to the draft.
    if (listed && saved && *saved == draft) {
        return line(reportedFacts(reported), false, lastTicket, home);
    }
    // A report for an unlisted project is discarded, which leaves the presence of its files
    // unknown.
    const std::optional<ProjectTickets> known = listed ? reported : std::nullopt;
    return line(draftFacts(draft, known, linear, storedTokenSites, home), true, lastTicket, home);
}

std::map<std::string, std::string> lastTickets(const std::vector<RunRecord>& runs,
                                               std::string_view defaultPath) {
    struct Kept {
        Date at;
        // Points into runs, which outlives this function's work; the text is copied only into the
        // returned map.
        const SharedText* ticket;
    };
    std::map<std::string, Kept, std::less<>> kept;
    for (const RunRecord& run : runs) {
        // Skipped before any comparison, so a newer run without a ticket does not displace an
        // older one that has it.
        if (!run.ticket) continue;
        const Date at = run.finishedAt ? *run.finishedAt : run.startedAt ? *run.startedAt : Date::min();
        std::string project = run.project ? run.project->str() : std::string(defaultPath);
        auto found = kept.find(project);
        if (found == kept.end()) {
            // The project text is moved only here, after the lookup that needed it.
            kept.emplace(std::move(project), Kept{at, &*run.ticket});
        } else if (!(found->second.at > at)) {
            // Replaces on equal times too: runs at 10, 12 and 12 leave the third one's ticket.
            found->second = Kept{at, &*run.ticket};
        }
    }
    std::map<std::string, std::string> tickets;
    for (const auto& [project, run] : kept)
        tickets.emplace(project, *run.ticket);
    return tickets;
}

std::set<std::string> sitesWithStoredToken(const std::vector<ProjectTickets>& tickets) {
    std::set<std::string> sites;
    for (const ProjectTickets& entry : tickets) {
        // Here the presence must be an explicit true; an absent one does not count, unlike in
        // reportedFacts.
        if (!entry.isJira() || entry.credential != JiraTickets::storedToken ||
            entry.credentialPresent != true) {
            continue;
        }
        if (entry.site) sites.insert(lowercased(*entry.site));
    }
    return sites;
}

std::string tilde(std::string_view path, std::string_view home) {
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    // The character after the home must be "/", or with home "/home/a" the path "/home/ab/x" would
    // be shortened to "~b/x".
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
        std::string shown = "~";
        shown += path.substr(home.size());
        return shown;
    }
    return std::string(path);
}

} // namespace tessaline::TicketsSummary
