/*
 * Words what the bot is doing now: the status line, the lines of running jobs and the notes shown
 * while a stop or an update waits. status branches on the variant inside BotStatus and leaves the
 * switched-off case to off. pendingStop and postponedUpdate choose in the same order: known merge
 * requests first, then an unreadable state, then the bot's tick.
 */
#include "core/labels_status.h"

#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/labels_runs.h"
#include "core/numbers.h"

#include <type_traits>
#include <variant>

namespace tessaline::Labels {

std::string status(const BotStatus& status, Date now, const Calendar& calendar) {
    // The lambda names its return type because some branches return literals and others strings;
    // std::visit needs one type for all alternatives.
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, BotStatus::Off>) {
                return off(value.running);
            } else if constexpr (std::is_same_v<T, BotStatus::Stopped>) {
                if (value.running == 0) return "Zastaveno";
                return "Vypíná se, dobíhá " + formatInteger(value.running) + " review";
            } else if constexpr (std::is_same_v<T, BotStatus::UpdateRequired>) {
                return "Je potřeba aktualizovat (od verze " + value.requirement.minimumVersion + ")";
            } else if constexpr (std::is_same_v<T, BotStatus::Error>) {
                return leadIn("Chyba", value.message);
            } else if constexpr (std::is_same_v<T, BotStatus::Working>) {
                // Without this case a tick with nothing under review would read "Recenzuje 0 MR".
                if (value.count == 0) return "Probíhá tick";
                return "Recenzuje " + formatInteger(value.count) + " MR";
            } else if constexpr (std::is_same_v<T, BotStatus::Paused>) {
                return "Pozastaveno do " + time(value.until, now, calendar);
            } else if constexpr (std::is_same_v<T, BotStatus::WaitingForLimit>) {
                return bracketed("Čeká na limit", limitReason(value.reason));
            } else {
                // Stops the build when BotStatus gains an alternative without a branch here;
                // otherwise it would be shown as idle.
                static_assert(std::is_same_v<T, BotStatus::Idle>);
                return "Nečinný";
            }
        },
        status.value);
}

std::string agentUnknown(std::string_view why) {
    return leadIn("Stav agenta nejde zjistit", why);
}

std::string off(const std::vector<BotState::InProgressJob>& running) {
    if (running.empty()) return "Vypnuto";
    // A single job is named by its merge request and by whether it was started by hand; from two
    // on only the number is shown.
    if (running.size() == 1) {
        const BotState::InProgressJob& job = running.front();
        return std::string("Vypnuto · ") + (job.isManual() ? "běží ruční review " : "dobíhá review ") +
               mr(job.iid);
    }
    return "Vypnuto · běží " + formatInteger(static_cast<std::int64_t>(running.size())) + " review";
}

std::string jobStageLine(const BotState::InProgressJob& job,
                         const std::vector<std::optional<ModelCatalog>>& catalogs, Date now) {
    std::optional<std::string> model;
    if (job.model) model = modelName(*job.model, catalogs);
    std::string text = stage(job.stage, model);
    // age brings its own separator, so nothing is put between the two texts.
    if (job.stageAt) text += age(*job.stageAt, now);
    return text;
}

std::optional<std::string> jobSince(const BotState::InProgressJob& job, Date now, const Calendar& calendar) {
    if (!job.startedAt) return std::nullopt;
    return "od " + time(*job.startedAt, now, calendar) + age(*job.startedAt, now);
}

std::string pendingStop(bool quit, const std::vector<std::string>& mergeRequests, bool stateUnread) {
    std::string text = quit ? "Aplikace se ukončí" : "Bot se vypne";
    // An unread state counts only when no merge request is known. With quit, an empty list and
    // stateUnread the text is "Aplikace se ukončí, až půjde znovu přečíst stav bota"; with !3 in
    // the list it names !3 instead.
    if (mergeRequests.empty() && stateUnread) return text + ", " + std::string(stateReadableAgain);
    text += ", až doběhne ";
    text += mergeRequests.empty() ? "tick bota" : "review " + list(mergeRequests);
    return text;
}

std::string startWaitsForState(std::string_view problem) {
    std::string text(problem);
    text += "; zapnuto, spustí se, až půjde přečíst stav bota";
    return text;
}

std::string stopNowButton(bool quit) {
    return quit ? "Zastavit a ukončit" : "Zastavit hned";
}

std::optional<std::string> runsOnItsOwn(const std::vector<std::string>& mergeRequests, bool quit) {
    if (mergeRequests.empty()) return std::nullopt;
    // The button's label comes from stopNowButton, so the note quotes the words the button shows.
    // The ending has a singular and a plural form, chosen by the number of merge requests.
    return "Review " + list(mergeRequests) + " běží z terminálu: tlačítko „" + stopNowButton(quit) + "“ " +
           (mergeRequests.size() == 1 ? "ho neukončí, doběhne samo" : "je neukončí, doběhnou sama") + ".";
}

std::string postponedUpdate(std::string_view version, const std::vector<std::string>& mergeRequests,
                            bool stateUnread) {
    std::string text = "Aktualizace ";
    text += version;
    if (mergeRequests.empty() && stateUnread) return text + " se nainstaluje, " + std::string(stateReadableAgain);
    text += " se nainstaluje po dokončení ";
    // The tick stands in the genitive here, "ticku", unlike in pendingStop, so the two texts
    // cannot share this part.
    text += mergeRequests.empty() ? "ticku bota" : "review " + list(mergeRequests);
    return text;
}

} // namespace tessaline::Labels
