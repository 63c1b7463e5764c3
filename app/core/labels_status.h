// Texts of what the bot is doing: the status line of the menu-bar label and
// the popover's header, the lines of running jobs, and the notes shown while a
// stop or an update waits for running reviews.
#pragma once

#include "core/bot_state.h"
#include "core/bot_status.h"
#include "core/date.h"
#include "core/model_catalog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::Labels {

// The mark of a review started by hand.
inline constexpr std::string_view manualMark = "ručně";

// The status line: "Nečinný", "Recenzuje 2 MR", "Pozastaveno do 14:05" …
// Only the paused line reads the clock; it defaults to the user's clock and
// calendar.
std::string status(const BotStatus& status, Date now = tessaline::now(),
                   const Calendar& calendar = Calendar::current());

// The line of a switched-off bot: "Vypnuto", "Vypnuto · dobíhá review !7",
// "Vypnuto · běží 3 review".
std::string off(const std::vector<BotState::InProgressJob>& running);

// What a running job does now: its stage with the display name of its model,
// then " · 3 min" once the stage has lasted a minute.
std::string jobStageLine(const BotState::InProgressJob& job,
                         const std::vector<std::optional<ModelCatalog>>& catalogs, Date now);

// "od 14:05", followed by " · 12 min" from a minute on; absent when the job's
// start is unknown.
std::optional<std::string> jobSince(const BotState::InProgressJob& job, Date now, const Calendar& calendar);

// "Bot se vypne, až doběhne review !3 a !5" / "Aplikace se ukončí, až doběhne
// tick bota"; with no review known while the bot's state cannot be read,
// "…, až půjde znovu přečíst stav bota".
std::string pendingStop(bool quit, const std::vector<std::string>& mergeRequests, bool stateUnread = false);

// "Zastavit a ukončit" when quitting, else "Zastavit hned".
std::string stopNowButton(bool quit);

// The note on reviews started from a terminal, which stopping does not end;
// absent when there are none.
std::optional<std::string> runsOnItsOwn(const std::vector<std::string>& mergeRequests, bool quit);

// "Aktualizace 1.4 se nainstaluje po dokončení review !3" / "… ticku bota";
// with no review known while the bot's state cannot be read, "Aktualizace 1.4
// se nainstaluje, až půjde znovu přečíst stav bota".
std::string postponedUpdate(std::string_view version, const std::vector<std::string>& mergeRequests,
                            bool stateUnread = false);

// The launch agent's state is not known: "Stav agenta nejde zjistit: <why>",
// why being what the launchctl tool said, or why it could not be run.
std::string agentUnknown(std::string_view why);

// What the waits above wait for while the bot's state cannot be read.
inline constexpr std::string_view stateReadableAgain = "až půjde znovu přečíst stav bota";

// A switch-on that waits for the state: "<problem>; zapnuto, spustí se, až
// půjde přečíst stav bota".
std::string startWaitsForState(std::string_view problem);

} // namespace tessaline::Labels
