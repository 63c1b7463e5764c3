// The question asked when the bot is switched off, or the application quits,
// while reviews are running: let them finish, stop them now, or cancel. The
// content is built here; the window that shows it belongs to the views.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::StopDialog {

// The first two answer the stop question; retry and quitAlone answer the
// question after a quit could not switch the bot off.
enum class Choice { finishFirst, stopNow, cancel, retry, quitAlone };

struct Button {
    std::string title;
    Choice choice = Choice::cancel;

    bool operator==(const Button&) const = default;
};

struct Content {
    std::string title;
    std::string text;
    // In order: finish first, stop now, "Zrušit" (which also takes Escape).
    // Closing the dialog any other way answers Choice::cancel.
    std::array<Button, 3> buttons;

    bool operator==(const Content&) const = default;
};

// `mergeRequests`: the display names of the merge requests being reviewed
// (not empty); `startedElsewhere`: those of them not started from this
// application, which a stop does not end.
Content content(bool quitting, const std::vector<std::string>& mergeRequests,
                const std::vector<std::string>& startedElsewhere);

// The same question when the bot's state cannot be read, so that whether a
// review runs is not known: `problem` says why ("state.json nejde přečíst:
// …"), `remedy` what to do when it does not heal by itself. Waiting goes
// ahead once the state reads and shows nothing running.
Content unreadState(bool quitting, const std::string& problem, const std::optional<std::string>& remedy = {});

// Asked when a quit could not switch the bot off (`reason`: the tool's or the
// bot's own words): try again, quit the application alone with the bot left
// running, or stay. `stopped`: the bot took a stop on the way and starts
// nothing new meanwhile.
Content unloadFailed(const std::string& reason, bool stopped = false);

} // namespace tessaline::StopDialog
