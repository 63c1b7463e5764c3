/*
 * Turns the JSON text of a provider status into a plain report, then derives from its Codex part
 * what a user reads about Codex. `parse` builds the report through the two `from` readers and
 * insists on the Codex section only. `evaluate` gives the full verdict for a check row, with
 * severity, detail, hint and command, while `warning` gives a short text or nothing. Both work on
 * the report alone and share no state. Login and host approval have three states, yes, no and not
 * determined, and the code treats the last as its own case.
 */
#include "core/provider_status.h"

#include "core/json_members.h"
#include "core/shell_quote.h"
#include "core/text.h"

#include <vector>

namespace tessaline {

namespace {

constexpr std::string_view fixInChecks = "Recenze na Codexu nepoběží, oprav to v „Kontrola prostředí…“.";

} // namespace

std::optional<ProviderStatusReport::Claude> ProviderStatusReport::Claude::from(const JSONValue* json) {
    if (!json || !json->isObject()) return std::nullopt;
    Claude claude;
    // A missing `installed` counts as not installed, while a missing `loggedIn` stays absent and
    // so remains distinct from a known "no".
    claude.installed = boolMember(*json, "installed").value_or(false);
    claude.version = stringMember(*json, "version");
    claude.loggedIn = boolMember(*json, "loggedIn");
    claude.method = stringMember(*json, "method");
    return claude;
}

ProviderStatusReport::Codex ProviderStatusReport::Codex::from(const JSONValue& json) {
    Codex codex;
    codex.installed = boolMember(json, "installed").value_or(false);
    codex.version = stringMember(json, "version");
    codex.home = nonBlank(stringMember(json, "home"));
    codex.loggedIn = boolMember(json, "loggedIn");
    codex.hostOk = boolMember(json, "hostOk");
    codex.hostPath = nonBlank(stringMember(json, "hostPath"));
    codex.hostHint = nonBlank(stringMember(json, "hostHint"));
    return codex;
}

std::optional<std::string> ProviderStatusReport::Codex::hostCommand() const {
    // An absent `hostOk` also compares unequal to false, so an undetermined host yields no
    // command, just like an approved one.
    if (hostOk != false) return std::nullopt;
    if (hostPath) return ShellQuote::quote(*hostPath) + " --help";
    if (!hostHint) return std::nullopt;
    const std::size_t open = hostHint->find('`');
    if (open == std::string::npos) return std::nullopt;
    const std::size_t close = hostHint->find('`', open + 1);
    if (close == std::string::npos) return std::nullopt;
    // For the hint "Run `a --help` now" open is 4 and close is 13, so 8 characters from index 5
    // are taken: "a --help".
    return nonBlank(std::string_view(*hostHint).substr(open + 1, close - open - 1));
}

ProviderStatusReport ProviderStatusReport::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    const JSONValue* codex = root.find("codex");
    if (!codex || !codex->isObject()) throw JSONParseError("provider status without a codex section", 0);
    return ProviderStatusReport{Claude::from(root.find("claude")), Codex::from(*codex)};
}

CodexReadiness CodexReadiness::evaluate(const ProviderStatusReport::Codex& codex, bool inUse) {
    CodexReadiness readiness;
    // Returns before login and host are looked at, so `needsLogin` stays false and `hostCommand`
    // absent whatever the report says about them.
    if (!codex.installed) {
        readiness.severity = inUse ? Severity::blocked : Severity::notUsed;
        readiness.detail = inUse ? "codex není nainstalovaný; recenze na Codexu nepoběží"
                                 : "není nainstalovaný (nepoužívá se)";
        readiness.hint = std::string(installHint);
        return readiness;
    }

    std::vector<std::string> details{codex.version ? "Codex " + *codex.version : "Codex"};
    std::vector<std::string> hints;
    bool blocking = false;
    const std::string homeText = codex.home.value_or("domova bota");
    // Begins with a space because it is appended to a finished sentence. Without a known home it
    // is empty, as the command has to name that directory.
    const std::string terminalTip =
        codex.home ? " Když se prohlížeč neotevře, spusť v terminálu `CODEX_HOME=" + ShellQuote::quote(*codex.home) +
                         " codex login`."
                   : "";

    // Tests whether the login state is known, not its value. An unknown state adds a hint but
    // leaves `blocking` unset, so by itself it ends as a warning even when Codex is in use.
    if (!codex.loggedIn) {
        details.push_back("přihlášení nejde zjistit");
        hints.push_back("Zkus Codex přihlásit tlačítkem; přihlášení se uloží do " + homeText + ", ne do ~/.codex." +
                        terminalTip);
    } else if (*codex.loggedIn) {
        details.push_back("přihlášeno");
    } else {
        details.push_back("nepřihlášeno");
        hints.push_back("Přihlas Codex tlačítkem: otevře prohlížeč, přihlášení se uloží do " + homeText +
                        ", ne do ~/.codex." + terminalTip);
        blocking = true;
    }

    // Matches a known false only; an undetermined host adds no detail and does not lower the
    // severity.
    if (codex.hostOk == false) {
        details.push_back("pomocník příkazů není schválený");
        hints.push_back(codex.hostHint.value_or(
            "Spusť jednou v terminálu pomocníka Codexu (`codex-code-mode-host --help`) a potvrď dialog systému."));
        hints.push_back("Dokud to neuděláš, recenze na Codexu nepoběží.");
        blocking = true;
    }
    if (codex.home) details.push_back(*codex.home);

    readiness.detail = joinedTexts(details, ", ");
    readiness.hint = joinedTexts(hints, " ");
    if (blocking) {
        readiness.severity = inUse ? Severity::blocked : Severity::warning;
    } else {
        // A known false login has already set `blocking`, so a present value here can only be
        // true.
        readiness.severity = codex.loggedIn ? Severity::ok : Severity::warning;
    }
    // True for an absent login state as well as for false.
    readiness.needsLogin = codex.loggedIn != true;
    readiness.hostCommand = codex.hostCommand();
    return readiness;
}

std::optional<std::string> CodexReadiness::warning(const std::optional<ProviderStatusReport::Codex>& codex) {
    if (!codex) return std::nullopt;
    if (!codex->installed) {
        return "Codex není nainstalovaný. " + std::string(fixInChecks);
    }
    std::vector<std::string> parts;
    if (codex->loggedIn == false) parts.push_back("Codex není přihlášený.");
    if (codex->hostOk == false) parts.push_back("Pomocník příkazů Codexu není schválený v systému.");
    // Checked before the closing sentence is added, so that it never stands alone. Undetermined
    // states give no part, so a login that `evaluate` rates as a warning can stay silent here.
    if (parts.empty()) return std::nullopt;
    parts.emplace_back(fixInChecks);
    return joinedTexts(parts, " ");
}

} // namespace tessaline
