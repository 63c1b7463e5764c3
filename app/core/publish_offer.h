// Sending a run's archived (shadow) review to the forge later: what it does
// about the approve, the button that offers it and the confirmation before it.
// The decisions themselves are members of MergeRequestDetailState
// (core/detail_window_state.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

// What sending a run does about the approve.
struct PublishApprove {
    // Why the approve will not be given.
    enum class Why { hold, noApproveRecommended, leftToHuman, switchedOff, ownMergeRequest };

    struct Withheld {
        Why why = Why::noApproveRecommended;
        bool operator==(const Withheld&) const = default;
    };
    // The approve will be given.
    struct Approve {
        bool operator==(const Approve&) const = default;
    };
    // The bot decides when sending, by its settings.
    struct ByBotRules {
        bool operator==(const ByBotRules&) const = default;
    };

    std::variant<Withheld, Approve, ByBotRules> value = ByBotRules{};

    static PublishApprove withheld(Why why) { return {Withheld{why}}; }
    static PublishApprove approve() { return {Approve{}}; }
    static PublishApprove byBotRules() { return {ByBotRules{}}; }

    // The reason when the approve is withheld.
    std::optional<Why> withheldWhy() const {
        if (const Withheld* w = std::get_if<Withheld>(&value)) return w->why;
        return std::nullopt;
    }

    bool operator==(const PublishApprove&) const = default;
};

// The publish button of a run.
struct PublishOffer {
    // Why the button is disabled.
    enum class Block { reviewRunning, publishing };

    std::string title;
    std::string help;
    std::optional<Block> block; // absent: it can be pressed

    bool isEnabled() const { return !block.has_value(); }
    bool operator==(const PublishOffer&) const = default;
};

// The dialog before sending: a title and three paragraphs separated by one
// empty line.
struct PublishConfirmation {
    static constexpr std::string_view confirmButton = "Odeslat";
    static constexpr std::string_view cancelButton = "Zrušit";

    std::string title;
    std::string message;

    bool operator==(const PublishConfirmation&) const = default;
};

} // namespace tessaline
