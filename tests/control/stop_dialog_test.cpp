/*
 * Pins the exact Czech wording, the button order and the choice behind each button for the
 * questions StopDialog builds when the bot is to stop. content asks when the running reviews are
 * known, unreadState when the bot's state cannot be read, and unloadFailed after the bot could not
 * be switched off. In the first two, a leading flag tells quitting the application (true) from
 * switching off only the bot (false). The results are compared as plain values, so no window is
 * opened.
 */
#include "control/stop_dialog.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using StopDialog::Choice;

// Shared by two tests: Quitting expects exactly this text, and the one about reviews started
// elsewhere expects it with one more sentence at the end.
const std::string quitText = "S aplikací se vypne i bot. Právě recenzuje !7: review můžou doběhnout a "
                             "odeslat komentář a aplikace se pak "
                             "ukončí sama, nebo je zastav hned a rozpracovaná práce se zahodí. Po dalším "
                             "spuštění aplikace se bot zase "
                             "zapne.";

TEST(StopDialog, Quitting) {
    // The second argument lists the running reviews, the third those among them that run from a
    // terminal. The third is empty here, so no sentence about a terminal is added.
    const auto content = StopDialog::content(true, {"!7"}, {});
    EXPECT_EQ(content.title, "Ukončit Tessaline?");
    EXPECT_EQ(content.text, quitText);
    // The array comparison fixes the order as well as the labels: waiting first, stopping second,
    // cancelling last.
    EXPECT_EQ(content.buttons,
              (std::array<StopDialog::Button, 3>{{{"Ukončit po doběhnutí", Choice::finishFirst},
                                                  {"Zastavit a ukončit", Choice::stopNow},
                                                  {"Zrušit", Choice::cancel}}}));
}

TEST(StopDialog, SwitchingOff) {
    // Three names show how the list is joined: commas, then "a" before the last one, giving "!3,
    // !5 a #9". The marks "!" and "#" come through as given.
    const auto content = StopDialog::content(false, {"!3", "!5", "#9"}, {});
    EXPECT_EQ(content.title, "Vypnout bota?");
    // Unlike the text for quitting, this one has no sentence about the bot switching on again at
    // the next start of the application.
    EXPECT_EQ(content.text,
              "Bot právě recenzuje !3, !5 a #9. Review můžou doběhnout a odeslat komentář, bot pak "
              "žádné další nespustí a vypne se, nebo je zastav hned a rozpracovaná práce se zahodí.");
    EXPECT_EQ(content.buttons, (std::array<StopDialog::Button, 3>{{{"Nechat doběhnout", Choice::finishFirst},
                                                                   {"Zastavit hned", Choice::stopNow},
                                                                   {"Zrušit", Choice::cancel}}}));
}

TEST(StopDialog, ReviewsStartedElsewhereNameTheStopButton) {
    // The added sentence quotes the stop button of the same question, so its label has to match
    // the one in the buttons: "Zastavit a ukončit" when quitting, "Zastavit hned" when switching
    // off.
    EXPECT_EQ(StopDialog::content(true, {"!7"}, {"!7"}).text,
              quitText +
                  " Review !7 běží z terminálu: tlačítko „Zastavit a ukončit“ ho neukončí, doběhne samo.");
    // Two reviews change the grammar as well as the list: "ho neukončí, doběhne samo" becomes "je
    // neukončí, doběhnou sama".
    EXPECT_EQ(
        StopDialog::content(false, {"!3", "!5"}, {"!3", "!5"}).text,
        "Bot právě recenzuje !3 a !5. Review můžou doběhnout a odeslat komentář, bot pak žádné další "
        "nespustí a vypne se, nebo je zastav hned a rozpracovaná práce se zahodí. Review !3 a !5 běží z "
        "terminálu: tlačítko „Zastavit hned“ je neukončí, doběhnou sama.");
}

// With the bot's state unreadable, whether anything runs is not known: the
// same question, the reason told, what to do where it does not heal by
// itself, and a waiting button that says what it waits for.
TEST(StopDialog, AStateThatCannotBeRead) {
    const std::string problem = "state.json nejde přečíst: je to složka";
    // With no third argument the text goes straight from what is not known to what the application
    // can do.
    const auto quit = StopDialog::unreadState(true, problem);
    EXPECT_EQ(quit.title, "Ukončit Tessaline?");
    EXPECT_EQ(quit.text,
              "S aplikací se vypne i bot. state.json nejde přečíst: je to složka. Není proto známo, jestli bot "
              "právě něco recenzuje. Aplikace může počkat, až stav bota půjde přečíst a nic nepoběží, a pak se "
              "ukončí sama, nebo bota zastav hned a případná rozpracovaná práce se zahodí. Po dalším spuštění "
              "aplikace se bot zase zapne.");
    using Choice = StopDialog::Choice;
    // The waiting button still gives finishFirst, so the caller handles the same three choices as
    // in the ordinary question; only the label differs.
    EXPECT_EQ(quit.buttons, (std::array<StopDialog::Button, 3>{{{"Ukončit, až půjde přečíst stav", Choice::finishFirst},
                                                               {"Zastavit a ukončit", Choice::stopNow},
                                                               {"Zrušit", Choice::cancel}}}));
    // The advice lands between "Není proto známo…" and the choices. It brings its own full stop,
    // while the problem text comes without one and the dialog adds it.
    const auto off = StopDialog::unreadState(false, problem, std::string("Složku přesuň jinam."));
    EXPECT_EQ(off.title, "Vypnout bota?");
    EXPECT_EQ(off.text,
              "state.json nejde přečíst: je to složka. Není proto známo, jestli bot právě něco recenzuje. "
              "Složku přesuň jinam. Bot může počkat, až jeho stav půjde přečíst a nic nepoběží, a pak se vypne, "
              "nebo ho zastav hned a případná rozpracovaná práce se zahodí.");
    EXPECT_EQ(off.buttons, (std::array<StopDialog::Button, 3>{{{"Vypnout, až půjde přečíst stav", Choice::finishFirst},
                                                              {"Zastavit hned", Choice::stopNow},
                                                              {"Zrušit", Choice::cancel}}}));
}

// A quit that could not switch the bot off says why and offers to try again,
// to quit the application alone, or to stay.
TEST(StopDialog, AQuitThatCouldNotSwitchTheBotOff) {
    // The reason is placed after a colon and closed with a full stop by the dialog, so it is
    // passed without one.
    const auto content = StopDialog::unloadFailed("launchctl unload skončil s kódem 69: make it private");
    EXPECT_EQ(content.title, "Bota se nepovedlo vypnout");
    EXPECT_EQ(content.text,
              "Aplikace se neukončila, protože bota se nepovedlo vypnout: launchctl unload skončil s kódem 69: "
              "make it private. Když se aplikace ukončí teď, bot poběží dál a bude recenzovat sám. Zkus to znovu, "
              "až příčinu odstraníš, nebo ukonči jen aplikaci a bota nech běžet.");
    using Choice = StopDialog::Choice;
    // The first two choices differ from the other questions: retry and quitAlone replace
    // finishFirst and stopNow. Cancel keeps the last place.
    EXPECT_EQ(content.buttons, (std::array<StopDialog::Button, 3>{{{"Zkusit znovu", Choice::retry},
                                                                  {"Ukončit jen aplikaci", Choice::quitAlone},
                                                                  {"Zrušit", Choice::cancel}}}));
}

} // namespace
} // namespace tessaline
