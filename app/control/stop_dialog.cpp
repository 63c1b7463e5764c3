/*
 * Builds the texts and buttons of the dialogs shown when stopping the bot or quitting the
 * application needs a decision. It only composes the content; acting on the Choice tied to each
 * button is left to the caller. The three buttons keep fixed places: the patient or repeated way
 * first, the immediate one second, cancelling last.
 */
#include "control/stop_dialog.h"

#include "core/labels.h"
#include "core/labels_status.h"


namespace tessaline::StopDialog {

// The names stand inside a sentence saying that the bot is reviewing them, so this form fits only
// while at least one review is known to run.
Content content(bool quitting, const std::vector<std::string>& mergeRequests,
                const std::vector<std::string>& startedElsewhere) {
    const std::string names = Labels::list(mergeRequests);
    Content content;
    if (quitting) {
        content.title = "Ukončit Tessaline?";
        content.text =
            "S aplikací se vypne i bot. Právě recenzuje " + names +
            ": review můžou doběhnout a odeslat komentář a aplikace se pak ukončí sama, nebo je "
            "zastav hned a rozpracovaná práce se zahodí. Po dalším spuštění aplikace se bot zase zapne.";
        content.buttons[0] = {"Ukončit po doběhnutí", Choice::finishFirst};
    } else {
        content.title = "Vypnout bota?";
        content.text =
            "Bot právě recenzuje " + names +
            ". Review můžou doběhnout a odeslat komentář, bot pak žádné další nespustí a vypne se, nebo "
            "je zastav hned a rozpracovaná práce se zahodí.";
        content.buttons[0] = {"Nechat doběhnout", Choice::finishFirst};
    }
    content.buttons[1] = {Labels::stopNowButton(quitting), Choice::stopNow};
    content.buttons[2] = {"Zrušit", Choice::cancel};
    // Added last, after a space, because it applies to both wordings; without such a note the text
    // ends with the sentence above.
    if (auto note = Labels::runsOnItsOwn(startedElsewhere, quitting)) content.text += " " + *note;
    return content;
}

Content unreadState(bool quitting, const std::string& problem, const std::optional<std::string>& remedy) {
    Content content;
    // The problem gets its full stop here and must come without one, while the remedy is put in as
    // it is and has to be a complete sentence.
    std::string unknown = problem + ". Není proto známo, jestli bot právě něco recenzuje. ";
    if (remedy) unknown += *remedy + " ";
    if (quitting) {
        content.title = "Ukončit Tessaline?";
        content.text = "S aplikací se vypne i bot. " + unknown +
                       "Aplikace může počkat, až stav bota půjde přečíst a nic nepoběží, a pak se ukončí sama, nebo "
                       "bota zastav hned a případná rozpracovaná práce se zahodí. Po dalším spuštění aplikace se bot "
                       "zase zapne.";
        content.buttons[0] = {"Ukončit, až půjde přečíst stav", Choice::finishFirst};
    } else {
        content.title = "Vypnout bota?";
        content.text = unknown +
                       "Bot může počkat, až jeho stav půjde přečíst a nic nepoběží, a pak se vypne, nebo ho zastav "
                       "hned a případná rozpracovaná práce se zahodí.";
        content.buttons[0] = {"Vypnout, až půjde přečíst stav", Choice::finishFirst};
    }
    content.buttons[1] = {Labels::stopNowButton(quitting), Choice::stopNow};
    content.buttons[2] = {"Zrušit", Choice::cancel};
    return content;
}

// Here the application is still running because the unload failed. The flag tells what quitting
// alone would leave behind: a bot that is on but starts nothing new, or one that goes on
// reviewing.
Content unloadFailed(const std::string& reason, bool stopped) {
    Content content;
    content.title = "Bota se nepovedlo vypnout";
    // The reason is followed directly by a full stop from either branch, so it should not end with
    // its own.
    content.text = Labels::leadIn("Aplikace se neukončila, protože bota se nepovedlo vypnout", reason) +
                   (stopped ? ". Když se aplikace ukončí teď, bot zůstane zapnutý, ale zastavený: nic nového "
                              "nespustí, dokud ho nezapneš."
                            : ". Když se aplikace ukončí teď, bot poběží dál a bude recenzovat sám.") +
                   " Zkus to znovu, až příčinu odstraníš, nebo ukonči jen aplikaci a bota nech běžet.";
    content.buttons[0] = {"Zkusit znovu", Choice::retry};
    content.buttons[1] = {"Ukončit jen aplikaci", Choice::quitAlone};
    content.buttons[2] = {"Zrušit", Choice::cancel};
    return content;
}

} // namespace tessaline::StopDialog
