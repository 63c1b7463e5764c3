/*
 * Turns the typed fields of the add-account card into Czech texts: what is wrong with them, how
 * each forge names its fields, and what to show when adding fails. problems() passes the host
 * through normalizedHost() before isHost() judges it, so a pasted page address is cut to its host
 * instead of being refused. tokenHint() and addFailure() share one recipe text built from
 * bitbucketScopes, so both name the same scopes. Apart from that text, built once, the functions
 * keep no state.
 */
#include "core/account_form.h"

#include "core/text.h"

#include <unicode/utf8.h>

namespace tessaline::AccountForm {

namespace {

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the text starts with the lower-case ASCII prefix in any letter case.
bool startsWithCaseless(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

bool containsWhitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 codePoint = 0;
        // U8_NEXT moves offset past one code point, so the loop advances on malformed bytes too;
        // for those it sets a negative value, which the next test keeps away from the cast.
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(codePoint))) return true;
    }
    return false;
}

// What to pick on Atlassian's token page for a Bitbucket token.
const std::string& bitbucketRecipe() {
    // The lambda runs on the first call only; later calls get a reference to the same string,
    // which lives until the program ends.
    static const std::string recipe = [] {
        std::string text = "zvolte „Create API token with scopes“, aplikaci Bitbucket a rozsahy ";
        bool first = true;
        for (std::string_view scope : bitbucketScopes) {
            if (!first) text += ", ";
            text += scope;
            first = false;
        }
        return text;
    }();
    return recipe;
}

constexpr std::string_view storedForBot = " Token se uloží jen pro bota.";

} // namespace

std::string normalizedHost(std::string_view text) {
    std::string host = trimmed(text);
    if (startsWithCaseless(host, "https://")) host.erase(0, 8);
    if (startsWithCaseless(host, "http://")) host.erase(0, 7);
    if (std::size_t slash = host.find('/'); slash != std::string::npos) host.erase(slash);
    return lowercased(host);
}

bool isHost(std::string_view text) {
    std::size_t colon = text.find(':');
    // Without a colon the position is npos, and substr takes the whole text as the name.
    std::string_view name = text.substr(0, colon);
    // The empty test comes first because front() on an empty view is undefined; ":8443" ends here.
    if (name.empty() || !isAsciiLetterOrDigit(name.front())) return false;
    for (char c : name) {
        if (!isAsciiLetterOrDigit(c) && c != '.' && c != '-') return false;
    }
    if (colon == std::string_view::npos) return true;
    std::string_view port = text.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port) {
        if (!isAsciiDigit(c)) return false; // a second ":" ends here too
    }
    return true;
}

std::vector<std::string> problems(std::string_view host, std::string_view user, std::string_view token) {
    std::vector<std::string> found;
    std::string normalized = normalizedHost(host);
    if (normalized.empty()) {
        found.push_back("Zadejte host, například " + std::string(suggestedHost(Forge::github)) + ".");
    } else if (!isHost(normalized)) {
        found.push_back("Host má mít jen název (případně s portem), bez https:// a bez cesty.");
    }
    if (containsWhitespace(user)) found.push_back("Uživatel nesmí obsahovat mezery.");
    if (!nonBlank(token)) found.push_back("Vložte token.");
    return found;
}

std::string userTitle(Forge forge) {
    switch (forge) {
    case Forge::gitlab:
        return "Popisek (nepovinný)";
    case Forge::github:
        return "Uživatelské jméno (login)";
    case Forge::bitbucket:
        return "E-mail účtu Atlassian";
    }
    return {};
}

std::string userHint(Forge forge) {
    switch (forge) {
    case Forge::gitlab:
        return "Jen popisek účtu; GitLab pozná uživatele podle tokenu.";
    case Forge::github:
        return "Nepovinné. Vyplňte, když má host víc účtů a bot má použít ten váš.";
    case Forge::bitbucket:
        return "Pro API token Atlassianu. Bez e-mailu se token bere jako přístupový token (Bearer).";
    }
    return {};
}

std::string tokenTitle(Forge forge) {
    switch (forge) {
    case Forge::gitlab:
        return "Token se scope api";
    case Forge::github:
        return "Token se scope repo";
    case Forge::bitbucket:
        return "API token Bitbucketu";
    }
    return {};
}

std::string tokenHint(Forge forge) {
    if (forge == Forge::bitbucket) {
        return "Na stránce tokenu " + bitbucketRecipe() + ". Token bez rozsahů Bitbucket odmítne." +
               std::string(storedForBot);
    }
    return "Stránka tokenu se otevře s vyplněným názvem a oprávněním." + std::string(storedForBot);
}

std::string addFailure(std::string_view message) {
    // Comparing the lower-cased text makes the match independent of letter case; any other message
    // is kept as it is and only gets the closing request added.
    if (lowercased(message).find("has no bitbucket scopes") != std::string::npos) {
        return "Bitbucket token odmítl: je to API token Atlassianu bez rozsahů pro Bitbucket. Na stránce "
               "tokenu " +
               bitbucketRecipe() + " a nový token vložte sem.";
    }
    return std::string(message) + " Vložte token znovu.";
}

} // namespace tessaline::AccountForm
