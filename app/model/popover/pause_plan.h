// What the pause tile of the overview and the pause item of the more-actions
// menu show: a bot stopped through its CLI, or paused until a time.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"

#include <optional>
#include <string>

namespace tessaline {

struct PauseHold {
    enum class Kind { stopped, paused };
    Kind kind = Kind::stopped;
    std::optional<Date> until; // paused only

    bool operator==(const PauseHold&) const = default;
    static PauseHold stopped() { return {Kind::stopped, std::nullopt}; }
    static PauseHold paused(Date until) { return {Kind::paused, until}; }
};

struct PauseTilePlan {
    std::string icon;   // a symbol name
    std::string text;   // inline Markdown
    std::string button; // the button's title
    PauseHold hold;

    bool operator==(const PauseTilePlan&) const = default;
};

// The pause menu item: "Pokračovat (pauza do 14:30)" while paused, else the
// "Pozastavit" submenu.
struct PauseMenuPlan {
    std::optional<std::string> resumeTitle;

    bool operator==(const PauseMenuPlan&) const = default;
    static constexpr const char* pauseTitle = "Pozastavit";
    static constexpr const char* pauseHelp = "Bot nespustí žádné nové review (`pause`); běžící review doběhne";
    static constexpr const char* oneHour = "Na 1 hodinu";
    static constexpr const char* fourHours = "Na 4 hodiny";
    static constexpr const char* tomorrow = "Do zítřka 8:00";
};

namespace PausePlan {

// Stopped wins unless a stop is pending in the application; else a pause
// that ends after `now` (the wall clock); else none, also without a state.
std::optional<PauseHold> hold(const std::optional<BotState>& state, bool stopPending, Date now);

PauseTilePlan tile(const PauseHold& hold, Date now, const Calendar& calendar);

PauseMenuPlan menu(const std::optional<BotState>& state, Date now, const Calendar& calendar);

} // namespace PausePlan
} // namespace tessaline
