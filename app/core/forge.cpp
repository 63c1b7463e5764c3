/*
 * Turns forges, providers and review scopes into codes, display names and options, and builds the
 * web addresses of token pages and merge requests. Both address builders join their parts
 * unescaped and leave it to webAddress to reject the finished text. The codes written by rawValue
 * are the ones fromRaw reads back, so the two must change together. Nothing here keeps changing
 * state, so calls need no particular order.
 */
#include "core/forge.h"

#include "core/numbers.h"
#include "core/text.h"

namespace tessaline {

namespace {

// The Atlassian account page on which Bitbucket API tokens are created.
constexpr std::string_view atlassianTokenPage = "https://id.atlassian.com/manage-profile/security/api-tokens";

// The bot's own name, used as the token name on the forges' token pages.
constexpr std::string_view tokenName = "tessaline";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that may stand in a web address as they are (unreserved,
// reserved and the percent sign of an escape).
bool isAddressCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Spaces, double quotes, backslashes, control characters and the bytes of non-ASCII letters
    // all fail here, so such text must arrive already percent-encoded.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// An https address with a host, made only of address characters, with well
// formed percent escapes.
bool isWebAddress(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!isAddressCharacter(c)) return false;
        if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }
    std::string_view rest = text.substr(scheme.size());
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed host holds colons of its own, so it ends at "]" instead of the first colon.
    // Without a closing bracket it becomes empty and the address is refused.
    if (host.starts_with('[')) {
        auto close = host.find(']');
        host = close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

std::optional<std::string> webAddress(std::string text) {
    if (!isWebAddress(text)) return std::nullopt;
    return text;
}

// The GitLab form stands after the switch, so it also serves a value outside the enumeration and
// every path returns.
std::string_view mergeRequestSegment(Forge forge) {
    switch (forge) {
    case Forge::github:
        return "/pull/";
    case Forge::bitbucket:
        return "/pull-requests/";
    case Forge::gitlab:
        break;
    }
    return "/-/merge_requests/";
}

} // namespace

// --- Forge -------------------------------------------------------------------

std::string_view rawValue(Forge forge) {
    switch (forge) {
    case Forge::github:
        return "github";
    case Forge::bitbucket:
        return "bitbucket";
    case Forge::gitlab:
        break;
    }
    return "gitlab";
}

template <> std::optional<Forge> fromRaw<Forge>(std::string_view raw) {
    // Comparing against rawValue keeps one list of codes; a forge missing from allForges would
    // never be recognised.
    for (Forge forge : allForges)
        if (raw == rawValue(forge)) return forge;
    return std::nullopt;
}

std::string_view label(Forge forge) {
    switch (forge) {
    case Forge::github:
        return "GitHub";
    case Forge::bitbucket:
        return "Bitbucket";
    case Forge::gitlab:
        break;
    }
    return "GitLab";
}

std::string_view suggestedHost(Forge forge) {
    switch (forge) {
    case Forge::github:
        return "github.com";
    case Forge::bitbucket:
        return "bitbucket.org";
    case Forge::gitlab:
        break;
    }
    return "gitlab.com";
}

std::string forgeLabel(std::string_view forge) {
    if (auto known = fromRaw<Forge>(forge)) return std::string(label(*known));
    return std::string(forge);
}

bool sameHost(std::string_view a, std::string_view b) {
    return lowercased(a) == lowercased(b);
}

std::optional<std::string> tokenPage(Forge forge, std::string_view host) {
    std::string address;
    switch (forge) {
    case Forge::gitlab:
        address.append("https://").append(host).append("/-/user_settings/personal_access_tokens?name=");
        address.append(tokenName).append("&scopes=api");
        break;
    case Forge::github:
        address.append("https://").append(host).append("/settings/tokens/new?scopes=repo&description=");
        address.append(tokenName);
        break;
    case Forge::bitbucket:
        address = atlassianTokenPage;
        break;
    }
    return webAddress(std::move(address));
}

std::optional<std::string> mergeRequestURL(Forge forge, std::string_view host, std::string_view path,
                                           std::int64_t iid) {
    std::string address("https://");
    address.append(host)
        .append("/")
        .append(path)
        .append(mergeRequestSegment(forge))
        .append(formatInteger(iid));
    return webAddress(std::move(address));
}

std::optional<std::string> mergeRequestURL(std::string_view forge, std::string_view host,
                                           std::string_view path, std::int64_t iid) {
    // Compared directly rather than through fromRaw, because unknown text must still give an
    // address: "other" builds the GitLab form here, while forgeLabel shows it as "other".
    Forge chosen = forge == "github"      ? Forge::github
                   : forge == "bitbucket" ? Forge::bitbucket
                                          : Forge::gitlab;
    return mergeRequestURL(chosen, host, path, iid);
}

// --- Provider ----------------------------------------------------------------

std::string_view rawValue(Provider provider) {
    return provider == Provider::codex ? "codex" : "claude";
}

template <> std::optional<Provider> fromRaw<Provider>(std::string_view raw) {
    if (raw == "claude") return Provider::claude;
    if (raw == "codex") return Provider::codex;
    return std::nullopt;
}

std::string_view title(Provider provider) {
    return provider == Provider::codex ? "Codex" : "Claude";
}

std::string_view cliTitle(Provider provider) {
    return provider == Provider::codex ? "Codex" : "Claude Code";
}

const std::vector<std::string>& effortLevels(Provider provider) {
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // returned reference.
    static const std::vector<std::string> claude{"low", "medium", "high", "xhigh", "max"};
    static const std::vector<std::string> codex{"low", "medium", "high", "xhigh", "max", "ultra"};
    return provider == Provider::codex ? codex : claude;
}

bool acceptsOtherEfforts(Provider provider) {
    return provider == Provider::codex;
}

ProviderCapabilities capabilities(Provider provider) {
    // One flag drives all four capabilities; a provider that supports only some of them needs its
    // own values here.
    bool all = provider == Provider::claude;
    return {.costCap = all, .turnCap = all, .docker = all, .agentTool = all};
}

// --- ReviewScope -------------------------------------------------------------

std::string_view rawValue(ReviewScope scope) {
    // A further scope would read as "all" here until it gets its own branch, and title below has
    // the same two-way choice.
    return scope == ReviewScope::reviewer ? "reviewer" : "all";
}

template <> std::optional<ReviewScope> fromRaw<ReviewScope>(std::string_view raw) {
    if (raw == "all") return ReviewScope::all;
    if (raw == "reviewer") return ReviewScope::reviewer;
    return std::nullopt;
}

std::string_view title(ReviewScope scope) {
    return scope == ReviewScope::reviewer ? "Jen kde jsem reviewer" : "Všechny cizí MR";
}

} // namespace tessaline
