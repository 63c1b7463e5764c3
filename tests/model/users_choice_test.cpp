// What the user chose of the bot (on, off, quit) holds through failures in
// the middle of an action: a quit that could not switch the bot off stays
// and asks, the switch shows the choice and what it waits for, and the
// commands to the agent and the bot take turns, each deciding at its turn.
// The real stand-in bot and the real tessaline-launchctl, with failures
// brought in between the steps while the event loop runs.
#include "switching_fixture.h"

#include "core/labels_status.h"
#include "model/popover/header_plan.h"
#include "model/updater/update_plans.h"

#include <QObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tessaline {
namespace {

using testing::await;
using testing::spin;
using testing::SwitchingTest;
using testing::waitUntil;
using testing::writeFile;
using Choice = StopDialog::Choice;

class TheUsersChoice : public SwitchingTest {
protected:
    std::string toolFolder() const { return home() + "/run/tessaline-launchd"; }
    // The tool's state folder opened to others: every verb answers that it
    // cannot tell, and says to make the folder private.
    void openToolFolder() { ASSERT_EQ(::chmod(toolFolder().c_str(), 0755), 0); }
    void closeToolFolder() { ASSERT_EQ(::chmod(toolFolder().c_str(), 0700), 0); }

    // The real tool behind a wrapper that makes the verbs written in
    // tool-fails (one a line) fail as the tool does when it cannot tell;
    // "list-after-change" fails the first list after a load or unload.
    void wrapTool() {
        const std::string wrapper = home() + "/launchctl-wrapper";
        writeFile(wrapper, "#!/bin/sh\n"
                           "fails='" + home() + "/tool-fails'\n"
                           "changed='" + home() + "/tool-changed'\n"
                           "if [ -f \"$fails\" ] && grep -qx \"$1\" \"$fails\"; then\n"
                           "  echo \"$1: the state file stayed locked (test)\" >&2; exit 69\n"
                           "fi\n"
                           "if [ \"$1\" = list ] && [ -f \"$changed\" ] && [ -f \"$fails\" ] && "
                           "grep -qx list-after-change \"$fails\"; then\n"
                           "  rm -f \"$changed\"; echo 'list: the state file stayed locked (test)' >&2; exit 69\n"
                           "fi\n"
                           "'" TESSA_LAUNCHCTL_TOOL "' \"$@\"; status=$?\n"
                           "if [ $status = 0 ] && { [ \"$1\" = load ] || [ \"$1\" = unload ]; }; then : > \"$changed\"; fi\n"
                           "exit $status\n");
        ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);
        environment_.set("TESSA_LAUNCHCTL", wrapper);
    }
    void toolFails(const std::string& verbs) { writeFile(home() + "/tool-fails", verbs); }

    // Every value the switch showed from now on, as the header would draw it.
    std::shared_ptr<std::vector<bool>> watchSwitch() {
        auto shown = std::make_shared<std::vector<bool>>();
        QObject::connect(model_.get(), &AppModel::changed, model_.get(), [this, shown] {
            shown->push_back(HeaderPlan::make(*model_, now_, Calendar("UTC")).switchOn);
        });
        return shown;
    }

    // A review of !42 that holds until released, started by the model.
    void startHeldReview() {
        scenario(R"({"reviewSeconds": 0, "reviewHoldFile": ")" + holdFile() +
                 R"(", "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana", "draft": true}]})");
        makeSwitchingModel();
        await(model_->switchBot(true));
        ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt") && agentRunning() == false; }));
        model_->startReview(42, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return jobPid("42") > 0; }));
        model_->reload();
        ASSERT_EQ(model_->busyMergeRequests(), (std::vector<std::string>{"!42"}));
    }
    std::string holdFile() const { return home() + "/review-may-end"; }
    void releaseReview() { writeFile(holdFile(), ""); }
};

// A quit that could not switch the bot off does not end the program as if it
// had: the program stays, says why in the tool's words, and asks. Each way
// into a quit, each answer.
TEST_F(TheUsersChoice, AQuitThatCouldNotSwitchTheBotOffStaysAndAsks) {
    enum class Way { quitButton, stopAndQuitNow, pendingQuitGoesAhead };
    const struct {
        const char* name;
        Way way;
        Choice answer;
    } cases[] = {
        {"Ukončit, then try again", Way::quitButton, Choice::retry},
        {"Zastavit a ukončit, then quit the application alone", Way::stopAndQuitNow, Choice::quitAlone},
        {"a pending quit that goes ahead, then stay", Way::pendingQuitGoesAhead, Choice::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (model_) testing::unloadAgent(*model_);
        model_.reset();
        std::filesystem::remove(holdFile());
        questions_.clear();
        quits_ = goAheads_ = refusals_ = 0;
        if (c.way == Way::quitButton) {
            ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
        } else {
            ASSERT_NO_FATAL_FAILURE(startHeldReview());
            answers_ = {Choice::finishFirst};
            ASSERT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
            ASSERT_EQ(model_->pendingStop(), AppModel::PendingStop::quit);
            ASSERT_TRUE(waitUntil([&] { return stateHas("stoppedAt"); }));
        }
        openToolFolder();
        answers_ = {c.answer};
        switch (c.way) {
        case Way::quitButton:
            EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
            break;
        case Way::stopAndQuitNow:
            await(model_->stopPendingNow());
            break;
        case Way::pendingQuitGoesAhead:
            releaseReview();
            break;
        }
        const std::size_t asked = c.way == Way::quitButton ? 0 : 1;
        ASSERT_TRUE(waitUntil([&] { return questions_.size() == asked + 1; }, 30));
        spin(100);
        const auto& question = questions_.back();
        EXPECT_EQ(question.title, "Bota se nepovedlo vypnout");
        EXPECT_NE(question.text.find("chmod 700 " + toolFolder()), std::string::npos) << question.text;
        EXPECT_EQ(question.buttons, StopDialog::unloadFailed("").buttons);
        // The bot told to stop on the way to a pending quit reviews nothing
        // more; else it goes on by itself.
        const bool stopped = c.way != Way::quitButton;
        EXPECT_NE(question.text.find(stopped ? "bot zůstane zapnutý, ale zastavený" : "bot poběží dál"),
                  std::string::npos)
            << question.text;
        EXPECT_EQ(goAheads_, 0) << "the program did not quit as if the bot were off";
        EXPECT_EQ(refusals_, c.way == Way::quitButton ? 1 : 0) << "the waiting quit was called off";
        ASSERT_TRUE(model_->notice());
        EXPECT_TRUE(model_->notice()->starts_with("Vypnutí se nepovedlo: ")) << *model_->notice();
        closeToolFolder();
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true)) << "the bot still runs";

        switch (c.answer) {
        case Choice::retry:
            // A new request, as the shell makes it: now it works.
            EXPECT_EQ(quits_, 1);
            EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
            ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }, 30));
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
            break;
        case Choice::quitAlone:
            EXPECT_EQ(quits_, 1);
            EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateNow);
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true)) << "left running, as the user was told";
            break;
        default:
            EXPECT_EQ(quits_, 0);
            EXPECT_EQ(model_->pendingStop(), std::nullopt);
            EXPECT_EQ(model_->plan().intent, BotPlan::Intent::on);
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
            // Staying lifts the stop the quit had asked of the bot.
            ASSERT_TRUE(waitUntil([&] { return !model_->toggling(); }, 30));
            EXPECT_FALSE(stateHas("stoppedAt"));
            break;
        }
        EXPECT_TRUE(notifications_.empty());
    }
}

// At the session's end the program quits as ever, without a question; a
// quit whose switch-off failed is told once by a desktop notification.
TEST_F(TheUsersChoice, AtTheSessionsEndAFailedSwitchOffIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    openToolFolder();
    // The session ends while the question is open; the shell closes it.
    onQuestion_ = [this](const StopDialog::Content&) { model_->setSessionEnding(); };
    answers_ = {Choice::cancel};
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
    ASSERT_TRUE(waitUntil([&] { return !notifications_.empty(); }, 30));
    spin(100);
    ASSERT_EQ(notifications_.size(), 1u);
    EXPECT_EQ(notifications_.front().rfind("Bot zůstal zapnutý\nTessaline se ukončila, ale bota se nepovedlo vypnout: ",
                                           0),
              0u)
        << notifications_.front();
    EXPECT_NE(notifications_.front().find("chmod 700"), std::string::npos);
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateNow);
    model_->setSessionEnding();
    EXPECT_EQ(notifications_.size(), 1u) << "once";
    EXPECT_EQ(questions_.size(), 1u);
    closeToolFolder();
}

// After a load or unload that worked, a tool that cannot tell just after
// leaves the switch showing what the tool has just done.
TEST_F(TheUsersChoice, TheSwitchShowsWhatTheToolJustDidWhenItCannotTellAfter) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    wrapTool();
    toolFails("list-after-change\n");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        await(model_->switchBot(on));
        EXPECT_TRUE(model_->agentProblem().has_value()) << "the list after it could not tell";
        EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(on));
        EXPECT_EQ(model_->botSwitchOn(), on);
        EXPECT_EQ(HeaderPlan::make(*model_, now_, Calendar("UTC")).switchOn, on);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(on));
    }
}

// A switch-on while state.json cannot be read, the state kept from before
// showing the bot stopped: the switch shows on and says it waits. Switching
// off then is what holds once the state reads; else the bot starts.
TEST_F(TheUsersChoice, ASwitchOnWhileTheStateCannotBeReadShowsTheChoiceAndItsWait) {
    for (const bool thenOff : {false, true}) {
        SCOPED_TRACE(thenOff ? "then switched off" : "left on");
        ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
        await(model_->switchBot(false));
        runBot({"stop"});
        model_->reload();
        ASSERT_TRUE(model_->state() && model_->state()->isStopped());
        ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(false));
        failState(EIO);
        const auto shown = watchSwitch();
        await(model_->switchBot(true));
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
        EXPECT_TRUE(model_->botSwitchOn());
        const HeaderPlan header = HeaderPlan::make(*model_, now_, Calendar("UTC"));
        const std::string wait = Labels::startWaitsForState(model_->stateReadProblem());
        EXPECT_TRUE(header.switchOn);
        EXPECT_EQ(header.statusText, "Chyba: " + wait);
        EXPECT_NE(wait.find("; zapnuto, spustí se, až půjde přečíst stav bota"), std::string::npos);
        EXPECT_TRUE(header.switchHelp.starts_with(wait + "\n")) << header.switchHelp;
        EXPECT_EQ(std::count(shown->begin(), shown->end(), false), 0) << "never sprang back to off";
        const int starts = countCalls({"start"});
        if (thenOff) {
            answers_ = {Choice::stopNow};
            await(model_->switchBot(false));
            EXPECT_FALSE(model_->botSwitchOn());
        }
        readFaults_->clear();
        watches_->deliver({statePath("state.json")});
        ASSERT_TRUE(waitUntil([&] { return !model_->toggling() && !model_->plan().steering(); }, 30));
        spin(300);
        EXPECT_EQ(countCalls({"start"}), thenOff ? starts : starts + 1);
        EXPECT_EQ(stateHas("stoppedAt"), thenOff);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(!thenOff));
        EXPECT_EQ(model_->botSwitchOn(), !thenOff);
    }
}

// Started with botWanted on, the agent not loaded (as the last quit leaves
// it) and state.json unreadable: the header says why it waits, the switch
// shows the user's choice, and the bot starts once the state reads.
TEST_F(TheUsersChoice, StartingWithTheApplicationOnAnUnreadableStateSaysWhyItWaits) {
    // The last quit unloaded the agent and left its plist.
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    ASSERT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
    ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }, 30));
    model_.reset();
    defaults_->setValue("onboardingDone", true);
    defaults_->setValue("launchAtLoginOffered", true);
    ASSERT_TRUE(defaults_->value("botWanted").toBool());
    readFaults_->fail(statePath("state.json"), EIO);
    makeSwitchingModel();
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(false));
    auto starting = model_->startBotWithApp();
    spin(200);
    const HeaderPlan header = HeaderPlan::make(*model_, now_, Calendar("UTC"));
    EXPECT_EQ(header.statusText, "Chyba: " + Labels::startWaitsForState(model_->stateReadProblem()));
    EXPECT_EQ(header.statusInk, StatusInk::bad);
    EXPECT_TRUE(header.switchOn);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false)) << "nothing is decided before the state reads";
    readFaults_->clear();
    watches_->deliver({statePath("state.json")});
    await(std::move(starting));
    ASSERT_TRUE(waitUntil([&] { return !model_->toggling(); }, 30));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_TRUE(model_->botSwitchOn());
    EXPECT_FALSE(std::holds_alternative<BotStatus::Error>(model_->status().value));
}

// A pending switch-off that goes ahead once the review ends: the switch
// shows off all the way through the unload, never on for a moment.
TEST_F(TheUsersChoice, APendingSwitchOffThatGoesAheadNeverShowsOn) {
    ASSERT_NO_FATAL_FAILURE(startHeldReview());
    answers_ = {Choice::finishFirst};
    await(model_->switchBot(false));
    ASSERT_EQ(model_->pendingStop(), AppModel::PendingStop::switchOff);
    const auto shown = watchSwitch();
    releaseReview();
    ASSERT_TRUE(waitUntil(
        [&] { return !model_->pendingStop() && !model_->toggling() && model_->agentLoaded() == false; }, 30));
    ASSERT_FALSE(shown->empty());
    EXPECT_EQ(std::count(shown->begin(), shown->end(), true), 0);
}

// Once the user has mended what the tool said (chmod 700), looking at the
// switch (the popover opening) asks the tool again.
TEST_F(TheUsersChoice, AfterTheCauseIsMendedOpeningThePopoverAsksTheToolAgain) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    openToolFolder();
    await(AppModelTestAccess{*model_}.askAgent());
    ASSERT_TRUE(model_->agentProblem().has_value());
    closeToolFolder();
    model_->refreshAgentIfUnknown();
    ASSERT_TRUE(waitUntil([&] { return !model_->agentProblem(); }, 10));
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    EXPECT_EQ(HeaderPlan::make(*model_, now_, Calendar("UTC")).switchHelp, HeaderPlan::switchHelpFor(true));
}

// The commands to the agent and the bot run one at a time, each deciding at
// its turn: every ordering ends where the user asked it to.
TEST_F(TheUsersChoice, OrderingsEndWhereTheUserAsked) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a quit while starting with the application loads the agent",
         [&] {
             // The last quit unloaded the agent and left its plist.
             ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
             ASSERT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
             ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }, 30));
             model_.reset();
             goAheads_ = 0;
             defaults_->setValue("onboardingDone", true);
             defaults_->setValue("launchAtLoginOffered", true);
             makeSwitchingModel();
             ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(false));
             model_->startBotWithApp();
             ASSERT_TRUE(waitUntil([&] { return model_->toggling(); }, 10));
             EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }, 30));
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
         }},
        {"let them finish, and at once keep it on",
         [&] {
             ASSERT_NO_FATAL_FAILURE(startHeldReview());
             answers_ = {Choice::finishFirst};
             model_->switchBot(false);
             model_->switchBot(true);
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return !model_->toggling() && countCalls({"stop"}) == 1; }, 30));
             spin(300);
             EXPECT_EQ(model_->pendingStop(), std::nullopt);
             EXPECT_FALSE(stateHas("stoppedAt")) << "the late stop did not leave the bot stopped";
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
             EXPECT_TRUE(model_->botSwitchOn());
             releaseReview();
         }},
        {"on, off, on in quick succession",
         [&] {
             ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
             model_->switchBot(false);
             model_->switchBot(true);
             model_->switchBot(false);
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return !model_->toggling(); }, 30));
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
             EXPECT_FALSE(model_->botSwitchOn());
         }},
        {"the state failing and reading again while the agent loads",
         [&] {
             ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
             await(model_->switchBot(false));
             runBot({"stop"});
             model_->reload();
             failState(EIO);
             model_->switchBot(true);
             readFaults_->clear();
             watches_->deliver({statePath("state.json")});
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return !model_->toggling() && !model_->plan().steering(); }, 30));
             spin(300);
             EXPECT_FALSE(stateHas("stoppedAt"));
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
             EXPECT_TRUE(model_->botSwitchOn());
         }},
        {"a stop mark that cannot be lifted after the unload does not hold the quit",
         [&] {
             ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
             scenario(R"({"mergeRequests": [], "commands": {"start": {"refusal": "tessaline: not now"}}})");
             failState(EIO);
             answers_ = {Choice::finishFirst};
             EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
             ASSERT_TRUE(waitUntil([&] { return countCalls({"stop"}) == 1 && stateHas("stoppedAt"); }, 30));
             model_->stopPendingNow();
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }, 30));
             EXPECT_EQ(questions_.size(), 1u) << "no question: the bot is off";
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
             ASSERT_TRUE(model_->notice());
             EXPECT_TRUE(model_->notice()->starts_with("Vypnutí se nepovedlo: ")) << *model_->notice();
         }},
        {"the tool failing the unload of a quit, then working",
         [&] {
             ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
             wrapTool();
             toolFails("unload\n");
             answers_ = {Choice::retry};
             EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
             ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }, 30));
             toolFails("");
             EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }, 30));
             EXPECT_EQ(refusals_, 1);
             EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (model_) testing::unloadAgent(*model_);
        model_.reset();
        environment_.set("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
        defaults_->remove("onboardingDone");
        defaults_->remove("botWanted");
        std::filesystem::remove(holdFile());
        std::filesystem::remove(statePath("standin/calls.jsonl"));
        questions_.clear();
        quits_ = goAheads_ = refusals_ = 0;
        c.act();
        if (::testing::Test::HasFatalFailure()) return;
        c.check();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A stop the bot refused while the state could not be read is not sent again
// on each further quit; it is sent again once the state reads, while a
// review still runs, and the quit goes ahead when the review ends.
TEST_F(TheUsersChoice, ARefusedStopIsSentAgainOnceTheStateReadsNotOnEachQuit) {
    ASSERT_NO_FATAL_FAILURE(startHeldReview());
    const std::string review = R"("reviewSeconds": 0, "reviewHoldFile": ")" + holdFile() +
                               R"(", "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana", "draft": true}])";
    // The state unreadable to the program and to the bot alike.
    scenario("{" + review + R"(, "commands": {"stop": {"refusal": "tessaline: state.json cannot be read"}}})");
    failState(EACCES);
    ASSERT_TRUE(model_->stateReadFailed());
    const int stops = countCalls({"stop"});
    for (int asked = 1; asked <= 3; ++asked) {
        answers_ = {Choice::finishFirst};
        EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
        ASSERT_TRUE(waitUntil([&] { return countCalls({"stop"}) == stops + 1 && model_->notice(); }));
        spin(200);
    }
    EXPECT_EQ(countCalls({"stop"}), stops + 1) << "three quits, one refused stop";
    scenario("{" + review + "}");
    readFaults_->clear();
    watches_->deliver({statePath("state.json")});
    ASSERT_TRUE(waitUntil([&] { return countCalls({"stop"}) == stops + 2; }, 30));
    spin(300);
    EXPECT_EQ(model_->pendingStop(), AppModel::PendingStop::quit) << "the review still runs";
    EXPECT_EQ(quits_, 0);
    releaseReview();
    ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }, 30));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
}

// A wait on a state that does not heal by itself says what to mend: the
// question names the reason and what to do, its waiting button what it
// waits for, and the update window no longer says nothing more is needed.
TEST_F(TheUsersChoice, AWaitOnAFailureThatLastsSaysWhatToMend) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    const struct {
        int error;
        bool heals;
    } cases[] = {{EACCES, false}, {EISDIR, false}, {EIO, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        failState(c.error);
        questions_.clear();
        answers_ = {Choice::cancel};
        EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
        ASSERT_EQ(questions_.size(), 1u);
        const auto& question = questions_.front();
        EXPECT_EQ(question.buttons[0].title, "Ukončit, až půjde přečíst stav");
        EXPECT_NE(question.text.find(model_->stateReadProblem()), std::string::npos);
        EXPECT_EQ(model_->stateRemedy().has_value(), !c.heals);
        const std::string window = UpdateControls::pendingTextFor(
            model_->busyMergeRequests(), model_->stateReadFailed(), model_->stateReadProblem(), model_->stateRemedy());
        EXPECT_EQ(window.find("nic dalšího není potřeba") == std::string::npos, !c.heals) << window;
        if (!c.heals) {
            EXPECT_NE(question.text.find(*model_->stateRemedy()), std::string::npos) << question.text;
            EXPECT_TRUE(window.starts_with(model_->stateReadProblem() + ". ")) << window;
            EXPECT_NE(window.find(*model_->stateRemedy()), std::string::npos) << window;
        }
        readFaults_->clear();
        model_->reload();
    }
}

} // namespace
} // namespace tessaline
