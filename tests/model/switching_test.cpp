// Pausing, resuming, switching the bot on and off with the stop dialog, the
// pending stop, ticks on demand and starting with the application, against
// the real stand-in bot and the real tessaline-launchctl.
#include "switching_fixture.h"

#include "core/launch_agent_plist.h"
#include "model/file_tail.h"
#include "model/onboarding_checks.h"
#include "model/pause_length.h"
#include "model/popover/header_plan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::SwitchingTest;
using testing::await;
using testing::waitUntil;

TEST(PauseLength, HoursBecomeWholeMinutesHalvesAwayFromZero) {
    struct Case {
        double hours;
        std::int64_t minutes;
    };
    for (const Case& c : {Case{1, 60}, Case{4, 240}, Case{0.001, 0}, Case{0.5 / 60, 1}, Case{1.49 / 60, 1},
                          Case{2.5 / 60, 3}, Case{-0.5 / 60, -1}, Case{0, 0}}) {
        EXPECT_EQ(PauseLength::minutes(c.hours), c.minutes) << c.hours;
    }
    // The bot is never asked for less than a minute.
    EXPECT_EQ(BotCLI::pauseArguments(PauseLength::minutes(0.001)), (std::vector<std::string>{"pause", "1m"}));
}

TEST(PauseLength, TomorrowIsEightOClockOfTheNextCalendarDay) {
    const Calendar prague("Europe/Prague");
    struct Case {
        Calendar::Components now;
        std::int64_t minutes;
    };
    const Case cases[] = {
        {{2026, 6, 10, 0, 30, 0}, 1890},      // just after midnight: the following day, 31.5 h
        {{2026, 6, 10, 23, 59, 0}, 481},      // just before midnight
        {{2026, 6, 10, 8, 0, 0}, 1440},       // at eight: a whole day
        {{2026, 3, 28, 10, 0, 0}, 21 * 60},   // the clocks go forward in the night
        {{2026, 10, 24, 10, 0, 0}, 23 * 60},  // the clocks go back in the night
    };
    for (const auto& c : cases) {
        const auto now = prague.date(c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute);
        ASSERT_TRUE(now);
        EXPECT_EQ(PauseLength::minutesUntilTomorrowMorning(*now, prague), c.minutes)
            << c.now.month << "-" << c.now.day << " " << c.now.hour << ":" << c.now.minute;
    }
    // A part of a minute counts as a whole one.
    const auto now = prague.date(2026, 6, 10, 9, 0, 0);
    EXPECT_EQ(PauseLength::minutesUntilTomorrowMorning(*now + 1s, prague), 1380);
}

TEST_F(SwitchingTest, PauseAndResumeChangeTheBotsState) {
    makeSwitchingModel();
    await(model_->pause(1));
    EXPECT_EQ(countCalls({"pause", "60m"}), 1);
    EXPECT_TRUE(stateHas("pausedUntil"));
    EXPECT_TRUE(model_->state() && model_->state()->pausedUntil);
    EXPECT_EQ(model_->notice(), std::nullopt);

    await(model_->pause(0.001));
    EXPECT_EQ(countCalls({"pause", "1m"}), 1);

    await(model_->resume());
    EXPECT_EQ(countCalls({"resume"}), 1);
    EXPECT_FALSE(stateHas("pausedUntil"));
    EXPECT_FALSE(model_->state()->pausedUntil);
}

TEST_F(SwitchingTest, PauseUntilTomorrowAsksForTheMinutesUntilEight) {
    // 2027-01-15 00:30 in Prague (UTC+1).
    now_ = *Calendar("Europe/Prague").date(2027, 1, 15, 0, 30, 0);
    makeSwitchingModel();
    await(model_->pauseUntilTomorrow());
    EXPECT_EQ(countCalls({"pause", "1890m"}), 1);
}

TEST_F(SwitchingTest, PauseUntilTomorrowFollowsAChangeOfTimeZone) {
    // 2027-01-15 00:30 in Prague is 2027-01-14 18:30 in New York.
    now_ = *Calendar("Europe/Prague").date(2027, 1, 15, 0, 30, 0);
    makeSwitchingModel();
    timeZone_ = "America/New_York";
    await(model_->pauseUntilTomorrow());
    // Until 8:00 on the 15th in New York: 13 h 30 min.
    EXPECT_EQ(countCalls({"pause", "810m"}), 1);
}

TEST_F(SwitchingTest, AFailedActionBecomesTheNoticeAndASuccessClearsIt) {
    scenario(R"({"commands": {"resume": {"exit": 1, "stderr": "resume refused\n", "stdout": ""}}})");
    makeSwitchingModel();
    await(model_->resume());
    ASSERT_TRUE(model_->notice());
    EXPECT_EQ(*model_->notice(), "Pokračování se nepovedlo: tessaline resume skončil s kódem 1: resume refused");

    DryRunReport::HumanReviewItem item;
    item.project = "group/app";
    item.iid = 7;
    await(model_->markHumanReviewDone(item));
    EXPECT_EQ(countCalls({"human-review", "done", "7", "--project", "group/app"}), 1);
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_TRUE(stateDocument().find("humanReviewDone")->find("group/app!7"));
}

TEST_F(SwitchingTest, SwitchingOnLoadsTheAgentAndOffUnloadsItWithoutAsking) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    EXPECT_FALSE(model_->toggling());
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
    EXPECT_TRUE(std::filesystem::exists(plistPath()));
    // The agent runs its first tick at once; it writes the bot's state.
    ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));

    await(model_->switchBot(false));
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(false));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_EQ(defaults_->contains("botWanted"), true);
    EXPECT_EQ(defaults_->value("botWanted").toBool(), false);
    EXPECT_FALSE(model_->botSwitchOn());
}

// A checkout whose agent template has a comment between the environment's
// key and its dictionary: the program cannot be named there, and switching on
// says so instead of loading an agent whose notices would have no program.
TEST_F(SwitchingTest, SwitchingOnWithATemplateThatCannotNameTheProgramSaysWhy) {
    const std::string checkout = home() + "/checkout";
    std::filesystem::copy(testing::sourcePath("testing/bot"), checkout, std::filesystem::copy_options::recursive);
    const std::string templatePath = checkout + "/" + LaunchAgentController::templateFile;
    std::string text;
    {
        std::ifstream in(templatePath, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string key = "<key>EnvironmentVariables</key>";
    ASSERT_NE(text.find(key), std::string::npos);
    text.insert(text.find(key) + key.size(), "<!-- what the bot sees -->");
    testing::writeFile(templatePath, text);
    defaults_->setValue("repoPath", QString::fromStdString(checkout));

    ModelServices withProgram = services();
    withProgram.bundle.program = "/opt/tessaline/current/bin/tessaline";
    model_ = std::make_unique<AppModel>(withProgram);
    settle();
    await(model_->switchBot(true));
    EXPECT_EQ(model_->notice(), "Zapnutí se nepovedlo: do agenta ze šablony " + templatePath +
                                    " nejde zapsat TESSA_NOTIFY_APP, bot by nemohl posílat upozornění");
    EXPECT_FALSE(std::filesystem::exists(plistPath()));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_FALSE(model_->toggling());
}

TEST_F(SwitchingTest, SwitchingOnAStoppedBotStartsIt) {
    makeSwitchingModel();
    runBot({"stop"});
    model_->reload();
    ASSERT_TRUE(model_->state()->isStopped());
    await(model_->switchBot(true));
    EXPECT_EQ(countCalls({"start"}), 1);
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_FALSE(model_->state()->isStopped());
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true));
}

class SwitchingOffWithAReview : public SwitchingTest {
protected:
    void SetUp() override { loadAgentAndStartSlowReview(); }
};

TEST_F(SwitchingOffWithAReview, CancelChangesNothing) {
    answers_ = {StopDialog::Choice::cancel};
    testing::SignalLog log(*model_);
    await(model_->switchBot(false));
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], StopDialog::content(false, {"!42"}, {}));
    EXPECT_GE(log.coarse(), 1u); // the switch reads the model again
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_TRUE(model_->reviews().running().size() == 1u);
    EXPECT_TRUE(model_->botSwitchOn());
    // The review goes on to its end (while the log still listens).
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_NE(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
}

TEST_F(SwitchingOffWithAReview, StopNowEndsTheReviewAndUnloadsTheAgent) {
    answers_ = {StopDialog::Choice::stopNow};
    await(model_->switchBot(false));
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_EQ(defaults_->value("botWanted").toBool(), false);
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(false));
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    // Stopped at once: the bot carries no stop mark.
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(countCalls({"stop"}), 0);
}

TEST_F(SwitchingOffWithAReview, LetThemFinishStopsTheBotAndSwitchesOffAfterwards) {
    answers_ = {StopDialog::Choice::finishFirst};
    await(model_->switchBot(false));
    EXPECT_EQ(defaults_->value("botWanted").toBool(), false);
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::switchOff));
    EXPECT_TRUE(stateHas("stoppedAt"));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_FALSE(model_->botSwitchOn());
    // No new review while the stop waits.
    EXPECT_TRUE(model_->startGate().blocker(MergeRequestRef{std::nullopt, 7}).has_value());

    // The review finishes with its run; then the stop completes by itself.
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_NE(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    ASSERT_TRUE(waitUntil([&] { return model_->pendingStop() == std::nullopt && !model_->toggling(); }));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_FALSE(stateHas("stoppedAt")); // lifted by "start" once the agent is unloaded
    EXPECT_EQ(countCalls({"start"}), 1);
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(quits_, 0);
}

TEST_F(SwitchingOffWithAReview, APendingQuitStaysAQuit) {
    answers_ = {StopDialog::Choice::finishFirst, StopDialog::Choice::finishFirst};
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
    ASSERT_TRUE(waitUntil([&] { return stateHas("stoppedAt"); }));
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::quit));
    await(model_->switchBot(false));
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::quit));
    EXPECT_EQ(countCalls({"stop"}), 1) << "the bot was told to stop with the quit";
}

TEST_F(SwitchingOffWithAReview, StopPendingNowCompletesAPendingQuitAtOnce) {
    answers_ = {StopDialog::Choice::finishFirst};
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
    ASSERT_TRUE(waitUntil([&] { return stateHas("stoppedAt"); }));
    await(model_->stopPendingNow());
    EXPECT_EQ(quits_, 1);
    EXPECT_TRUE(AppModelTestAccess{*model_}.quitSettled());
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_FALSE(stateHas("stoppedAt"));
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    // The next request quits without asking.
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateNow);
    EXPECT_EQ(questions_.size(), 1u);
}

TEST_F(SwitchingTest, StoppingWithLaunchctlUnableToAnswerSaysWhy) {
    makeSwitchingModel();
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(false));
    environment_.set("TESSA_LAUNCHCTL", home() + "/no-such-tool");
    await(model_->switchBot(false));
    ASSERT_TRUE(model_->notice());
    EXPECT_EQ(model_->notice()->rfind("Vypnutí se nepovedlo: ", 0), 0u) << *model_->notice();
    // What the tool told before stays, with why nothing is known now.
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(false));
    EXPECT_EQ(model_->agentProblem(),
              "Stav agenta nejde zjistit: " + home() + "/no-such-tool není spustitelný soubor");
}

// The launchctl tool's state folder opened to others (0755): the tool cannot
// tell whether the agent is loaded. Switching off tries the unload all the
// same and says why it could not, switching on says why the load could not;
// neither shows a state the tool did not confirm (the agent that stayed
// loaded is not shown off), and the switch, still usable, says why the
// agent's state is not known. Once the folder is private again, switching
// works as ever.
TEST_F(SwitchingTest, SwitchingWhileTheToolCannotTellSaysWhyAndShowsOnlyWhatItConfirmed) {
    // Ticks that review nothing: switching off asks no question.
    scenario(R"({"mergeRequests": []})");
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));
    const std::string folder = home() + "/run/tessaline-launchd";
    const std::string cannotTell = " skončil s kódem " + std::to_string(LaunchAgentPlist::cannotTellStatus) +
                                   ": " + folder +
                                   ": the folder is open to other users; make it private with chmod 700 " + folder;
    const std::string problem = "Stav agenta nejde zjistit: launchctl list cz.test.tessaline" + cannotTell;
    const struct {
        bool on;
        std::string notice;
        bool shownOn; // as the tool last told: loaded before switching off, not loaded before switching on
    } cases[] = {
        {false, "Vypnutí se nepovedlo: launchctl unload -w " + plistPath() + cannotTell, true},
        {true, "Zapnutí se nepovedlo: launchctl load -w " + plistPath() + cannotTell, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on ? "switching on" : "switching off");
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        await(model_->switchBot(c.on));
        EXPECT_EQ(model_->notice(), c.notice);
        EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(c.shownOn));
        EXPECT_EQ(model_->agentProblem(), problem);
        EXPECT_EQ(model_->botSwitchOn(), c.shownOn);
        EXPECT_EQ(std::holds_alternative<BotStatus::Off>(model_->status().value), !c.shownOn);
        EXPECT_EQ(defaults_->value("botWanted").toBool(), c.on);
        const HeaderPlan header = HeaderPlan::make(*model_, now_, Calendar("UTC"));
        EXPECT_EQ(header.switchOn, c.shownOn);
        EXPECT_TRUE(header.switchEnabled);
        EXPECT_EQ(header.switchHelp, problem + "\n" + HeaderPlan::switchHelpFor(c.shownOn));

        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        // Nothing changed meanwhile: the agent is as it was.
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(c.shownOn));
        await(model_->switchBot(c.on));
        EXPECT_EQ(model_->notice(), std::nullopt);
        EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(c.on));
        EXPECT_EQ(model_->agentProblem(), std::nullopt);
        EXPECT_EQ(model_->botSwitchOn(), c.on);
        EXPECT_EQ(HeaderPlan::make(*model_, now_, Calendar("UTC")).switchHelp, HeaderPlan::switchHelpFor(c.on));
    }
}

// The onboarding's agent check asks the real tool. While the tool cannot
// tell (its state folder open to others), the check says that the agent
// cannot be checked and why, in the words the popover uses, and offers no
// load that could not be confirmed; a tool that cannot be run says so too.
// Once the folder is private again, the loaded agent reads as loaded.
TEST_F(SwitchingTest, TheOnboardingCheckSaysWhyTheAgentCannotBeChecked) {
    scenario(R"({"mergeRequests": []})");
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    const BotEnvironment environment = model_->environment();
    const OnboardingChecks::AgentProbe probe = ModelServices::desktop().agentLoaded;
    const std::string folder = home() + "/run/tessaline-launchd";
    const std::string missingTool = home() + "/no-such-tool";
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        std::string why;
    } cases[] = {
        {"a state folder open to others", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0755), 0); },
         [&] { ASSERT_EQ(::chmod(folder.c_str(), 0700), 0); },
         "launchctl list cz.test.tessaline skončil s kódem " + std::to_string(LaunchAgentPlist::cannotTellStatus) +
             ": " + folder + ": the folder is open to other users; make it private with chmod 700 " + folder},
        {"no tool", [&] { environment_.set("TESSA_LAUNCHCTL", missingTool); },
         [&] { environment_.set("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL); },
         missingTool + " není spustitelný soubor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const CheckResult::Outcome outcome = await(OnboardingChecks::checkAgent(environment, probe));
        EXPECT_EQ(outcome.state, CheckResult::State::warning);
        EXPECT_EQ(outcome.detail, "Stav agenta nejde zjistit: " + c.why);
        EXPECT_EQ(outcome.hint, "Napravte uvedenou příčinu a zkontrolujte znovu.");
        EXPECT_EQ(outcome.action, std::nullopt);
        // The popover says the same.
        model_->refreshAgent();
        ASSERT_TRUE(waitUntil([&] { return model_->agentProblem().has_value(); }));
        EXPECT_EQ(model_->agentProblem(), outcome.detail);

        c.mend();
        const CheckResult::Outcome mended = await(OnboardingChecks::checkAgent(environment, probe));
        EXPECT_EQ(mended.state, CheckResult::State::ok);
        EXPECT_EQ(mended.detail, "načtený (" + plistPath() + ")");
        model_->refreshAgent();
        ASSERT_TRUE(waitUntil([&] { return !model_->agentProblem().has_value(); }));
    }
}

// A tool that has never been able to tell (its folder refused when the
// program starts): the bot is shown neither on nor idle, the header says
// why, and once the tool answers again it shows what it says.
TEST_F(SwitchingTest, AnAgentTheToolHasNeverToldAboutIsShownAsNotKnown) {
    // Ticks that review nothing: switching off asks no question.
    scenario(R"({"mergeRequests": []})");
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    const std::string folder = home() + "/run/tessaline-launchd";
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    model_.reset();
    makeSwitchingModel();
    ASSERT_TRUE(waitUntil([&] { return model_->agentProblem().has_value(); }));
    EXPECT_EQ(model_->agentLoaded(), std::nullopt);
    EXPECT_FALSE(model_->botSwitchKnown());
    EXPECT_EQ(model_->status(), BotStatus::error(*model_->agentProblem()));
    const HeaderPlan header = HeaderPlan::make(*model_, now_, Calendar("UTC"));
    EXPECT_FALSE(header.switchKnown);
    EXPECT_TRUE(header.switchOn) << "what the user last asked for, which a click turns the other way";
    EXPECT_TRUE(header.switchEnabled);
    EXPECT_EQ(header.statusInk, StatusInk::bad);
    // Switching off tries the unload and says why it could not.
    await(model_->switchBot(false));
    ASSERT_TRUE(model_->notice());
    EXPECT_TRUE(model_->notice()->starts_with("Vypnutí se nepovedlo: ")) << *model_->notice();
    EXPECT_FALSE(model_->botSwitchKnown());
    EXPECT_FALSE(model_->botSwitchOn());
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    await(AppModelTestAccess{*model_}.askAgent());
    ASSERT_TRUE(waitUntil([&] { return model_->agentLoaded() == std::optional<bool>(true); }));
    EXPECT_TRUE(model_->botSwitchKnown());
    EXPECT_TRUE(model_->botSwitchOn());
    EXPECT_EQ(model_->status(), BotStatus::idle());
}

// The look at the agent every tenth periodic pass, while the tool cannot
// tell, says why in the notice once, not again at every look, and the
// answer that comes once the folder is private again takes that back.
TEST_F(SwitchingTest, ALookAtTheAgentThatCannotTellSaysWhyOnce) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
    const std::string folder = home() + "/run/tessaline-launchd";
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    AppModelTestAccess access{*model_};
    while (access.periodicPasses() % 10 != 9) access.periodicPass();
    access.periodicPass();
    ASSERT_TRUE(waitUntil([&] { return model_->agentProblem().has_value(); }));
    EXPECT_EQ(model_->notice(), model_->agentProblem());
    EXPECT_NE(model_->notice()->find("chmod 700 " + folder), std::string::npos) << *model_->notice();
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true));

    testing::SignalLog log(*model_);
    await(access.askAgent());
    EXPECT_EQ(log.names(), std::vector<std::string>{});

    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    await(access.askAgent());
    EXPECT_EQ(model_->agentProblem(), std::nullopt);
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true));
}

TEST_F(SwitchingTest, ATickIsRequestedOnlyOfALoadedAgentOfOurBot) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));
    ASSERT_TRUE(waitUntil([&] { return await(LaunchAgentController::isRunning("cz.test.tessaline")) == false; }));
    const int ticks = countCalls({"tick"});
    // A resume asks for a tick: the agent is kick-started.
    await(model_->resume());
    ASSERT_TRUE(waitUntil([&] { return countCalls({"tick"}) == ticks + 1; }));
    EXPECT_EQ(model_->notice(), std::nullopt);

    // Not our bot: nothing is kick-started.
    ASSERT_TRUE(waitUntil([&] { return await(LaunchAgentController::isRunning("cz.test.tessaline")) == false; }));
    defaults_->setValue("nodePath", "/usr/bin/node");
    model_->applyAppSettings(testing::sourcePath("testing/bot"), "/usr/bin/node", "cz.test.tessaline");
    settle();
    await(model_->resume());
    testing::spin(1500);
    EXPECT_EQ(countCalls({"tick"}), ticks + 1);
}

TEST_F(SwitchingTest, ATickAskedForWhileOneRunsIsAskedForAgainAfterwards) {
    askForATickWhileOneRuns();
    testing::spin(300);
    EXPECT_EQ(countCalls({"tick"}), 2);

    ASSERT_TRUE(waitUntil([&] { return agentRunning() == false; }));
    AppModelTestAccess{*model_}.periodicPass();
    ASSERT_TRUE(waitUntil([&] { return countCalls({"tick"}) == 3; }));
    ASSERT_TRUE(waitUntil([&] { return agentRunning() == false; }));
    // Asked for once only.
    AppModelTestAccess{*model_}.periodicPass();
    testing::spin(500);
    EXPECT_EQ(countCalls({"tick"}), 3);
}

TEST_F(SwitchingTest, StartingWithTheApplication) {
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool loaded;
        bool stopped;
        bool wantedAfter;
        bool loadedAfter;
        bool stoppedAfter;
    };
    const Case cases[] = {
        {"nothing stored, agent loaded", std::nullopt, true, false, true, true, false},
        {"nothing stored, agent not loaded", std::nullopt, false, false, false, false, false},
        {"wanted, agent not loaded", true, false, false, true, true, false},
        {"wanted, bot stopped", true, true, true, true, true, false},
        {"not wanted, loaded and stopped", false, true, true, false, false, false},
        {"not wanted, loaded, running", false, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        defaults_->setValue("onboardingDone", true);
        defaults_->setValue("launchAtLoginOffered", true);
        if (c.stored)
            defaults_->setValue("botWanted", *c.stored);
        else
            defaults_->remove("botWanted");
        makeSwitchingModel();
        // Our agent, loaded or not; the bot stopped or not.
        await(model_->switchBot(true));
        if (!c.loaded) {
            std::vector<std::string> unload{"unload", "-w", plistPath()};
            await(LaunchAgentController::run(std::move(unload)));
        }
        runBot({c.stopped ? "stop" : "start"});
        if (c.stored)
            defaults_->setValue("botWanted", *c.stored);
        else
            defaults_->remove("botWanted");
        model_.reset();
        makeSwitchingModel();

        await(model_->startBotWithApp());
        ASSERT_TRUE(waitUntil([&] { return model_->pendingStop() == std::nullopt && !model_->toggling(); }));
        EXPECT_EQ(defaults_->value("botWanted").toBool(), c.wantedAfter);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(c.loadedAfter));
        EXPECT_EQ(stateHas("stoppedAt"), c.stoppedAfter);
        EXPECT_EQ(model_->notice(), std::nullopt);
        if (agentLoadedNow() == std::optional<bool>(true)) {
            std::vector<std::string> unload{"unload", "-w", plistPath()};
            await(LaunchAgentController::run(std::move(unload)));
        }
    }
}

TEST_F(SwitchingTest, NothingStartsBeforeOnboardingOrForAnotherBot) {
    makeSwitchingModel();
    await(model_->startBotWithApp()); // onboarding not done
    defaults_->setValue("onboardingDone", true);
    await(model_->startBotWithApp()); // no agent plist: not our bot
    EXPECT_FALSE(defaults_->contains("botWanted"));
    EXPECT_FALSE(defaults_->contains("launchAtLoginOffered"));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
}

TEST_F(SwitchingTest, LaunchAtLoginIsTurnedOnOnceWithoutAsking) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    defaults_->setValue("onboardingDone", true);
    await(model_->startBotWithApp());
    EXPECT_TRUE(defaults_->value("launchAtLoginOffered").toBool());
    EXPECT_TRUE(model_->launchAtLogin());
    const auto text = fileText(loginEntry());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\nExec=\"/opt/Tessaline Apps/tessaline\"\n"), std::string::npos) << *text;

    // Removed by the user: not offered again.
    EXPECT_EQ(model_->setLaunchAtLogin(false), std::nullopt);
    EXPECT_FALSE(model_->launchAtLogin());
    await(model_->startBotWithApp());
    EXPECT_FALSE(model_->launchAtLogin());
}

TEST_F(SwitchingTest, ALoginItemThatCannotBeWrittenSaysWhy) {
    makeSwitchingModel();
    // A file where the folder should be.
    std::filesystem::create_directories(home() + "/.config");
    testing::writeFile(home() + "/.config/autostart", "");
    const auto error = model_->setLaunchAtLogin(true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Spouštění po přihlášení se nepovedlo změnit: ", 0), 0u) << *error;
    EXPECT_FALSE(model_->launchAtLogin());
}

TEST(LoginItem, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    struct Case {
        const char* argument;
        const char* exec; // as it stands in the file
    };
    const Case cases[] = {
        {"/usr/bin/tessaline", "/usr/bin/tessaline"},
        {"/opt/My Apps/tessaline", "\"/opt/My Apps/tessaline\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/app", "/opt/100%%/app"},
        {"/opt/it's", "\"/opt/it's\""},
        {"/opt/new\nline", "\"/opt/new\\nline\""},
        {"", "\"\""},
    };
    QTemporaryDir folder;
    const std::string entry = folder.filePath("tessaline.desktop").toStdString();
    for (const auto& c : cases) {
        EXPECT_EQ(LoginItem::stringValue(LoginItem::execArgument(c.argument)), c.exec) << c.argument;
        // And read back from the entry as written.
        LoginItem::enable(entry, c.argument);
        EXPECT_EQ(LoginItem::programOf(entry), std::optional<std::string>(c.argument)) << c.argument;
    }
    EXPECT_EQ(LoginItem::entryPath("/home/u", {}), "/home/u/.config/autostart/tessaline.desktop");
    EXPECT_EQ(LoginItem::entryPath("/home/u", {{"XDG_CONFIG_HOME", "/cfg"}}), "/cfg/autostart/tessaline.desktop");
    EXPECT_EQ(LoginItem::entryPath("/home/u", {{"XDG_CONFIG_HOME", ""}}), "/home/u/.config/autostart/tessaline.desktop");
}

// An entry of ours that starts a version folder's program of the running
// install, as entries were written before an update, starts the version
// `current` points to once the program has started; every other entry
// stays as it is.
TEST(LoginItem, AnEntryNamingAVersionOfThisInstallIsRewrittenForCurrent) {
    QTemporaryDir folder;
    const std::string home = QDir(folder.path()).canonicalPath().toStdString();
    const auto install = [&](const std::string& root) {
        std::filesystem::create_directories(root + "/versions/0.2.0/bin");
        std::filesystem::create_directories(root + "/versions/0.1.0/bin");
        testing::writeFile(root + "/versions/0.2.0/bin/tessaline", "new");
        testing::writeFile(root + "/versions/0.1.0/bin/tessaline", "old");
        std::filesystem::create_directory_symlink("versions/0.2.0", root + "/current");
    };
    const std::string root = home + "/My Apps/Tessaline";
    install(root);
    install(home + "/Other");
    const std::string running = root + "/versions/0.2.0/bin/tessaline";
    const std::string current = root + "/current/bin/tessaline";
    const std::string entry = home + "/autostart/tessaline.desktop";
    const auto ours = [](const std::string& program) { return LoginItem::entryText(program); };
    const struct {
        const char* name;
        std::string before;
        std::string after;  // empty: as before
        std::string runningFrom = "";
    } cases[] = {
        {"the running version's folder", ours(running), ours(current)},
        {"an older version's folder", ours(root + "/versions/0.1.0/bin/tessaline"), ours(current)},
        {"the stable path already", ours(current), ""},
        {"a system install", ours("/usr/bin/tessaline"), ""},
        {"another install's version", ours(home + "/Other/versions/0.2.0/bin/tessaline"), ""},
        {"a folder that is no version", ours(root + "/versions/.unpacking-x/bin/tessaline"), ""},
        {"changed by the desktop",
         ours(running) + "Hidden=true\n", ""},
        {"not ours", "[Desktop Entry]\nType=Application\nName=Jiná\nExec=" + running + "\n", ""},
        {"started from elsewhere", ours(running), "", "/usr/bin/tessaline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home + "/autostart");
        std::filesystem::create_directories(home + "/autostart");
        testing::writeFile(entry, c.before);
        const bool rewritten = LoginItem::keepStable(entry, c.runningFrom.empty() ? running : c.runningFrom);
        EXPECT_EQ(rewritten, !c.after.empty());
        EXPECT_EQ(fileText(entry), std::optional<std::string>(c.after.empty() ? c.before : c.after));
    }
    // No entry: none is made.
    std::filesystem::remove_all(home + "/autostart");
    EXPECT_FALSE(LoginItem::keepStable(entry, running));
    EXPECT_FALSE(std::filesystem::exists(entry));
}

} // namespace
} // namespace tessaline
