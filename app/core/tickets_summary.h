// The one line under a watched project's ticket-source picker: where the
// project's tickets come from and whether the bot has the credential it needs
// ("Jira QRT · firma.atlassian.net · token uložený"). While the setting is
// edited the line describes the edit and ends with "projeví se po uložení";
// once it is saved and the bot lists the project, it describes what the bot
// reports.
#pragma once

#include "core/run_record.h"
#include "core/tickets.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline::TicketsSummary {

// The state of a ticket source's credential.
struct Key {
    // A key or token file, and whether it exists (absent: not known).
    struct File {
        std::string path{};
        std::optional<bool> present{};
        bool operator==(const File&) const = default;
    };
    // The bot's own store, and whether it holds the credential.
    struct Stored {
        bool present = false;
        bool operator==(const Stored&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };

    std::variant<File, Stored, Unknown, Missing> value = Unknown{};

    static Key file(std::string path, std::optional<bool> present) {
        return {File{std::move(path), present}};
    }
    static Key stored(bool present) { return {Stored{present}}; }
    static Key unknown() { return {Unknown{}}; }
    static Key missing() { return {Missing{}}; }

    bool operator==(const Key&) const = default;
};

// The credential part of a Linear line ("klíč z ~/linear.key"); absent for an
// unknown key. Paths are shown through tilde().
std::optional<std::string> linearKey(const Key& key, std::string_view home);
// The credential part of a Jira line ("token uložený"); absent for an unknown key.
std::optional<std::string> jiraToken(const Key& key, std::string_view home);

// The line for one project.
// - draft: the ticket setting as edited; saved: as saved in config.json (none
//   for a project not saved yet);
// - listed: the bot's status report lists the project; reported: its "tickets"
//   as the report gives them;
// - linear: the global Linear settings; storedTokenSites: lower-case Jira sites
//   whose token the bot keeps;
// - lastTicket: the ticket of the project's newest run; home: the home folder.
std::string sentence(const WatchedProjectTickets& draft, const std::optional<WatchedProjectTickets>& saved,
                     bool listed, const std::optional<ProjectTickets>& reported, const LinearSection& linear,
                     const std::set<std::string>& storedTokenSites,
                     const std::optional<std::string>& lastTicket, std::string_view home);

// The ticket of each project's newest run that read one, by project (the
// default path for runs without one). A run is placed by its finish, else its
// start, else the most distant past; of two equal times the later run in the
// list wins.
std::map<std::string, std::string> lastTickets(const std::vector<RunRecord>& runs,
                                               std::string_view defaultPath);

// The lower-cased sites of the Jira sources whose token the bot stores and has.
std::set<std::string> sitesWithStoredToken(const std::vector<ProjectTickets>& tickets);

// The path with the home folder written as "~" ("~", "~/x"); unchanged outside
// the home folder and when the home is "" or "/".
std::string tilde(std::string_view path, std::string_view home);

} // namespace tessaline::TicketsSummary
