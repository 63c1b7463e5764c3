// What the user last asked of the bot (on, off, or quit with the
// application) and every step that still waits before the bot gets there,
// each with what it waits for. The model keeps one plan; the switch, the
// status line, the pending-stop tile, the questions and the tray read the
// user's choice and the reason for a wait from it, so that they never show
// the opposite of what the user chose.
//
// What waits, and for what:
//
//   step                  waits for                      ends when
//   --------------------  -----------------------------  -------------------------------
//   pendingStop           the running reviews to end,    nothing runs: the agent is
//                         and a state that reads         unloaded (and a quit quits)
//   stopWord waitsFor…    the state to read again        the bot's "stop" is sent again
//   agentChanges          its turn on the command line   the load or unload has ended
//   startAfterRead        the state to read              a stopped bot is started
//   startWithApp          the state to read, then the    the launch decision is taken
//                         tool's answer
//   tickPending           the running tick to end        a tick is kick-started
//   relaunch              the bot to be idle             the update installs
//
// What a choice of the user's cancels: switching on or off, stopping at once
// and quitting end the start with the application and the start after the
// state reads (which only ever follow a switch-on), and a switch-on ends the
// pending stop. A step already on the command line checks at its turn that
// the user still wants what it is for, and gives way when not.
//
// The commands that change or ask the agent and the bot's start and stop run
// one at a time, each at its turn deciding on the model as it is then.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessaline {

struct BotPlan {
    // What the user asked for last: the bot on, off, or off with the
    // application quitting.
    enum class Intent { on, off, quit };
    // A stop that waits until the running reviews have finished.
    enum class PendingStop { switchOff, quit };
    // Where the bot's "stop" of a pending stop stands. One the bot refused
    // while the state could not be read waits for the state to read and is
    // then sent once more, not on every further request; one refused
    // otherwise is sent again at the next request.
    enum class StopWord { unsent, sending, taken, refused, waitsForState };
    // The start with the application: waiting for a state that reads, then
    // asking the tool whether the agent is loaded and acting on the answer.
    enum class LaunchStep { none, waitsForState, asksAgent };
    // A switch-on while the state could not be read: the agent is loaded,
    // and a bot that the state then shows stopped is started.
    enum class StartStep { none, waitsForState, starting };

    // None until the user, or the start with the application on the user's
    // stored choice, decided.
    std::optional<Intent> intent;
    std::optional<PendingStop> pendingStop;
    StopWord stopWord = StopWord::unsent;
    // Loads and unloads asked for and not yet ended (on the command line or
    // running).
    int agentChanges = 0;
    StartStep startAfterRead = StartStep::none;
    LaunchStep startWithApp = LaunchStep::none;
    // A tick was asked for while none could be started.
    bool tickPending = false;
    // A kick-start of a tick waits for its turn or runs: asking again adds
    // nothing.
    bool tickQueued = false;
    // The quit has been decided: the next request is answered at once.
    bool quitSettled = false;
    // Why the last switch-off of a quit failed, until a switch-off works or
    // the user quits without it; told once at the session's end.
    std::optional<std::string> unloadFailure;
    bool unloadFailureTold = false;
    // The update's relaunch, once the bot is idle.
    std::function<void()> relaunch;

    // Whether the user wants the bot running.
    bool wantsOn() const { return intent == Intent::on; }
    // A step towards the user's choice runs or waits: the switch then shows
    // the choice, not what the bot and its agent are at this moment.
    // The start with the application counts only for a bot the user wants
    // on: one left off is shown as it is until the decision.
    bool steering() const {
        return intent && (agentChanges > 0 || startAfterRead != StartStep::none || pendingStop.has_value() ||
                          (startWithApp != LaunchStep::none && wantsOn()));
    }
    // The bot is to start once its state reads.
    bool startWaitsForState() const {
        return wantsOn() && (startAfterRead == StartStep::waitsForState || startWithApp == LaunchStep::waitsForState);
    }

    // The user chose: what the application was about to do on its own
    // gives way (a switch-on also ends the pending stop, which the model
    // clears and tells).
    void choose(Intent chosen) {
        intent = chosen;
        startWithApp = LaunchStep::none;
        startAfterRead = StartStep::none;
    }
};

} // namespace tessaline
