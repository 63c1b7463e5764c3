// The top of the popover: the header (post-mode chip, switch, status line,
// day, week and error lines), the tile of a stop waiting for running reviews,
// the update screen and the footer's notice.
#pragma once

#include "core/bot_status.h"
#include "core/date.h"
#include "core/update_requirement.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class AppModel;

// The colour of the header's status dot.
enum class StatusInk { good, ink3, warn, bad };

struct HeaderPlan {
    struct PostModeChip {
        std::string text;
        bool live = false;
        std::string tooltip;
        bool operator==(const PostModeChip&) const = default;
    };

    std::optional<PostModeChip> postMode; // only with a status report
    bool switchOn = false;
    // False while the tool has never told whether the agent is loaded:
    // `switchOn` is then what the user last asked for.
    bool switchKnown = true;
    bool switchEnabled = false;
    std::string switchHelp;
    StatusInk statusInk = StatusInk::good;
    std::string statusText;
    std::optional<std::string> dayLine; // "Dnes 3 review", only with a bot state
    bool capMenu = false;               // the daily cap after the day line, only with a report
    std::optional<std::string> weekLine;
    std::optional<std::string> errorLine;
    // One line for each of the bot's files that cannot be read.
    std::vector<std::string> readErrorLines;

    bool operator==(const HeaderPlan&) const = default;

    static constexpr const char* weekHelp =
        "Odhad ceny review za týden proti týdennímu stropu bota (Nastavení → Bot → Stropy).";
    static constexpr const char* switchName = "Zapnuto";

    static StatusInk statusInk_(const BotStatus& status);
    // The switch works unless the agent's state is not yet known; while
    // launchctl cannot tell (`agentProblem`), switching tries again and says
    // why it could not. A switch under way leaves it usable: the next choice
    // waits for its turn.
    static bool switchUsable(std::optional<bool> agentLoaded, bool agentProblem = false);
    // With `agentProblem`, that first: what the switch shows may no longer
    // hold; with `wait`, what the choice still waits for before everything.
    static std::string switchHelpFor(bool on, const std::optional<std::string>& agentProblem = std::nullopt,
                                     const std::optional<std::string>& wait = std::nullopt);
    static std::string errorLineFor(const std::string& error);

    static HeaderPlan make(const AppModel& model, Date now, const Calendar& calendar);
};

// The status dot's colour by status.
inline StatusInk statusColor(const BotStatus& status) { return HeaderPlan::statusInk_(status); }

struct PendingStopPlan {
    std::string label;
    std::string stopTitle;
    std::string stopHelp;
    std::string keepTitle;
    bool enabled = true; // not while a switch runs

    bool operator==(const PendingStopPlan&) const = default;

    // `stateUnread`: the bot's state cannot be read, so the stop also waits
    // until it can.
    static PendingStopPlan make(bool quit, const std::vector<std::string>& busy,
                                const std::vector<std::string>& startedElsewhere, bool toggling,
                                bool stateUnread = false);
};

struct UpdateRequiredPlan {
    std::string symbol;
    std::string title;
    std::string text;
    std::optional<std::string> message;
    bool reviewsFinishNote = false; // "Rozběhnutá review doběhnou."

    bool operator==(const UpdateRequiredPlan&) const = default;

    static constexpr const char* reviewsFinish = "Rozběhnutá review doběhnou.";

    static UpdateRequiredPlan make(const UpdateRequirement& requirement, const std::string& botVersion,
                                   bool jobsRunning);
};

// Texts of the footers' buttons.
namespace FooterTexts {
inline constexpr const char* settings = "Nastavení…";
inline constexpr const char* openLog = "Otevřít log";
inline constexpr const char* quit = "Ukončit";
inline constexpr const char* quitHelp = "Ukončí aplikaci i bota; po dalším spuštění aplikace se bot zase zapne. "
                                        "Když review běží, zeptá se, jestli je nechat doběhnout.";
inline constexpr const char* moreActions = "Další akce";
inline constexpr const char* openArchive = "Otevřít archiv";
inline constexpr const char* environmentCheck = "Kontrola prostředí…";
} // namespace FooterTexts

} // namespace tessaline
