// What the ticket-source block of a watched project's row shows: the source
// picker with its four choices, the Linear team key or the Jira fields, and
// the one-line summary of where the project's tickets come from.
#pragma once

#include "core/status_report.h"
#include "core/tickets.h"
#include "core/watched_project.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The Jira fields of the block.
struct JiraFieldsPlan {
    JiraTickets jira;                  // the values the fields show
    std::vector<std::string> problems; // of the three fields, in field order
    // "Token se čte ze souboru … (z configu). …", only with a token file.
    std::optional<std::string> tokenFileHint;

    bool operator==(const JiraFieldsPlan&) const = default;

    // The fields of the drafted tickets, else of the row's own project, else
    // empty ones.
    static JiraFieldsPlan make(const WatchedProject* drafted, const WatchedProject& shown, std::string_view home);
};

struct TicketsEditorPlan {
    struct Option {
        TicketSource source;
        std::string title;
        bool operator==(const Option&) const = default;
    };

    std::vector<Option> options; // the picker's four choices in order
    TicketSource source = TicketSource::none;
    // Present while the project has a Linear team of its own: the team key
    // row and the key field are shown.
    std::optional<std::string> teamKey;
    // Present while the project reads Jira tickets.
    std::optional<JiraFieldsPlan> jira;
    std::string summary;

    bool operator==(const TicketsEditorPlan&) const = default;

    // What the editor needs from around it.
    struct Inputs {
        // The project as the draft holds it now; none once the draft no
        // longer watches it.
        const WatchedProject* drafted = nullptr;
        // The row's project as it was last drawn (the drafted one while there is one).
        const WatchedProject* shown = nullptr;
        // The projects as last loaded or saved.
        const std::vector<WatchedProject>* original = nullptr;
        const StatusReport* report = nullptr;
        // Jira sites whose token the bot stored while the window was open.
        const std::set<std::string>* storedTokenSites = nullptr;
        // The ticket of each project's newest run.
        const std::map<std::string, std::string>* lastTickets = nullptr;
        std::string home;
    };

    static TicketsEditorPlan make(const Inputs& inputs);

    // The summary line alone.
    static std::string summaryOf(const WatchedProject& project, const Inputs& inputs);
};

} // namespace tessaline
