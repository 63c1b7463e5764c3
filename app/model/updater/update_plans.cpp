/*
 * Computes the texts, button states and button lists that the update controls and dialogs show.
 * Each function works from its arguments alone and keeps no state, so a caller asks again whenever
 * its inputs change. Versions pass through shownVersion before they enter a sentence, and both the
 * progress note and its total go through megabytes.
 */
#include "model/updater/update_plans.h"

#include "core/isolated_text.h"
#include "core/labels_status.h"
#include "core/numbers.h"

#include <algorithm>

namespace tessaline {

namespace {

// A version as the feed gives it, safe beside our own text.
std::string shownVersion(const std::string& version) {
    // A byte of a multi-byte UTF-8 character fails one of the bounds whether char is signed
    // (negative) or not (0x80 and up). An empty version counts as plain.
    const bool plain = std::all_of(version.begin(), version.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return plain ? version : isolated(version);
}

} // namespace

namespace UpdateControls {

UpdateButtonPlan checkButton(bool canCheck, const std::string& controlHelp) { return {canCheck, controlHelp}; }

// The title follows `copied` alone, while enabled and help follow the link: without one the button
// is disabled and its help falls back to controlHelp.
CopyLinkPlan copyLink(const std::optional<std::string>& downloadLink, bool copied, const std::string& controlHelp) {
    return {copied ? copiedTitle : copyTitle, downloadLink.has_value(), downloadLink.value_or(controlHelp)};
}

std::optional<std::string> postponedNote(const std::optional<std::string>& version,
                                         const std::vector<std::string>& busyMergeRequests, bool stateUnread) {
    if (!version) return std::nullopt;
    return Labels::postponedUpdate(shownVersion(*version), busyMergeRequests, stateUnread);
}

std::string pendingTextFor(const std::vector<std::string>& busyMergeRequests, bool stateUnread,
                           const std::string& problem, const std::optional<std::string>& remedy) {
    // A state that does not read again by itself holds the installation
    // whatever is known to run: what to mend comes first.
    if (!stateUnread || (!remedy && !busyMergeRequests.empty())) return pendingText;
    // Reached only when the state is unread, no remedy is given and no busy merge request is
    // known.
    if (!remedy) return pendingUnreadStateText;
    // The pieces are joined into running text: `problem` must come without its final full stop,
    // which is added here, and `remedy` must be whole sentences with their own.
    return problem + ". Není proto známo, jestli bot právě pracuje; instalace počká, aby ho nepřerušila. " + *remedy +
           " Jakmile stav půjde přečíst a bot nebude nic dělat, appka se aktualizuje a znovu spustí sama. Stav je "
           "vidět i v nabídce v liště.";
}

} // namespace UpdateControls

std::string UpdateDialogPlan::buttonTitle(Button button) {
    switch (button) {
    case Button::install: return "Nainstalovat";
    case Button::later: return "Později";
    case Button::skip: return "Tuto verzi přeskočit";
    case Button::copyLink: return UpdateControls::copyTitle;
    case Button::hide: return "Skrýt";
    case Button::ok: return UpdateControls::okTitle;
    }
    // For a value outside the enum. The switch has no default, so that a compiler can warn when a
    // new button lacks a title.
    return {};
}

std::string UpdateDialogPlan::megabytes(std::int64_t bytes) {
    // A negative count is shown as zero. For example 12345678 bytes give 12.345678, then "12.3"
    // and, with the decimal comma, "12,3". The no-break space keeps the number and its unit on one
    // line.
    std::string text = formatFixed(double(std::max<std::int64_t>(bytes, 0)) / 1e6, 1);
    std::replace(text.begin(), text.end(), '.', ',');
    return text + "\u00a0MB";
}

UpdateDialogPlan UpdateDialogPlan::found(const std::string& version, const std::string& currentVersion,
                                         bool installable, const std::optional<std::string>& downloadLink) {
    UpdateDialogPlan plan;
    plan.kind = Kind::found;
    plan.title = "Nová verze Tessaline " + shownVersion(version);
    const std::string current = "Teď máte verzi " + shownVersion(currentVersion) + ". ";
    // The link is offered only when this install cannot update itself and a link exists; every
    // other case takes the first branch.
    if (installable || !downloadLink) {
        plan.text = current +
                    "Nová verze se stáhne, ověří se její podpis a nainstaluje se vedle současné. Když bot zrovna "
                    "pracuje, appka se restartuje až po dokončení review.";
        plan.buttons = {Button::skip, Button::later, Button::install};
        // Without the install button, "later" becomes the last one and so the default.
        if (!installable) plan.buttons = {Button::skip, Button::later};
    } else {
        plan.text = current +
                    "Tahle instalace se sama neaktualizuje (je z balíčku nebo ze systémové složky). Stáhněte si novou "
                    "verzi odkazem níže a nainstalujte ji stejně jako tu současnou.";
        plan.link = downloadLink;
        plan.buttons = {Button::skip, Button::later, Button::copyLink};
    }
    return plan;
}

UpdateDialogPlan UpdateDialogPlan::downloading(std::int64_t received, std::int64_t total) {
    UpdateDialogPlan plan;
    plan.kind = Kind::downloading;
    plan.title = "Stahuje se aktualizace";
    plan.text = "Po stažení se ověří podpis; bez platného podpisu se nic nenainstaluje.";
    // A total of zero or less means the size is unknown: no fraction is set, which also avoids
    // dividing by zero. With 5000000 of 20000000 bytes the fraction is 0.25 and the note reads 5,0
    // MB of 20,0 MB; the clamp holds it at 1 if more arrives than announced.
    if (total > 0) {
        plan.fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
        plan.note = "Staženo " + megabytes(received) + " z " + megabytes(total);
    } else {
        plan.note = "Staženo " + megabytes(received);
    }
    plan.buttons = {Button::hide};
    return plan;
}

UpdateDialogPlan UpdateDialogPlan::installing() {
    UpdateDialogPlan plan;
    plan.kind = Kind::installing;
    plan.title = "Instaluje se aktualizace";
    plan.text = "Podpis sedí, nová verze se rozbaluje vedle současné. Pak se appka sama znovu spustí; když bot "
                "pracuje, počká, až doběhne.";
    plan.buttons = {Button::hide};
    return plan;
}

UpdateDialogPlan UpdateDialogPlan::upToDate(const std::string& currentVersion) {
    UpdateDialogPlan plan;
    plan.kind = Kind::upToDate;
    plan.title = "Máte nejnovější verzi";
    plan.text = "Tessaline " + shownVersion(currentVersion) + " je nejnovější vydaná verze.";
    plan.buttons = {Button::ok};
    return plan;
}

UpdateDialogPlan UpdateDialogPlan::failed(const std::string& message) {
    UpdateDialogPlan plan;
    plan.kind = Kind::failed;
    plan.title = "Aktualizace se nepovedla";
    plan.text = message;
    plan.note = "Nic se nenainstalovalo, dál běží současná verze.";
    plan.buttons = {Button::ok};
    return plan;
}

} // namespace tessaline
