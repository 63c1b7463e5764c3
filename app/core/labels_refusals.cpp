#include "core/labels_refusals.h"

#include "core/labels.h"
#include "core/numbers.h"

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessaline::Labels {

namespace {

std::string concurrencyFull(std::int64_t running, std::int64_t cap) {
    return "Běží " + formatInteger(running) + " z " + formatInteger(cap) +
           " review najednou. Strop mění Nastavení → Bot → Souběh review.";
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> rereviewReasons{{
    {"already-reviewed", "aktuální commit už bot zkontroloval"},
    {"already-handled", "aktuální commit už vyřídil jiný běh"},
    {"no-earlier-review", "bot na něm nemá žádné svoje review a celé review odsud nespouští"},
    {"merged", "MR je mergnuté"},
    {"closed", "MR je zavřené"},
}};

} // namespace

std::string startBlocked(const ManualStart::Blocker& blocker,
                         const std::optional<std::string>& mergeRequest) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ManualStart::Blocker::Full>) {
                return concurrencyFull(value.running, value.cap);
            } else if constexpr (std::is_same_v<T, ManualStart::Blocker::Stopping>) {
                return "Čeká se na zastavení bota, nové review nejde spustit.";
            } else {
                static_assert(std::is_same_v<T, ManualStart::Blocker::Running>);
                return mergeRequest.value_or("Toto MR") + " už běží.";
            }
        },
        blocker.value);
}

std::string reviewRefused(const ReviewRefusal& refusal, std::string_view mergeRequest, Date now,
                          const Calendar& calendar) {
    std::string text = "Neběželo: ";
    text += mergeRequest;
    text +=
        refusal.holder == ReviewRefusal::Holder::manual ? " už běží jako ruční review" : " už recenzuje bot";
    if (refusal.since) text += " (od " + time(*refusal.since, now, calendar) + ")";
    text += '.';
    return text;
}

std::string reviewCapped(const ReviewCapRefusal& refusal) {
    return "Neběželo. " + concurrencyFull(refusal.running, refusal.cap);
}

std::string reviewNotFound(std::string_view mergeRequest) {
    std::string text = "Neběželo: MR ";
    text += mergeRequest;
    text += " v projektu neexistuje. Do pole patří číslo MR (to za „!“), ne číslo tiketu.";
    return text;
}

std::string rereviewRefused(std::string_view mergeRequest, std::string_view reason) {
    std::string_view because = reason;
    for (const auto& [code, text] : rereviewReasons)
        if (code == reason) because = text;
    std::string text = "Neběželo: ";
    text += mergeRequest;
    text += " už na re-review nečeká, ";
    text += because;
    text += '.';
    return text;
}

} // namespace tessaline::Labels
