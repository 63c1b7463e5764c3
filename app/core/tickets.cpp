/*
 * Names the ticket sources, checks the Jira and Linear fields and reads a project's tickets from
 * JSON. Checking and reading are separate: problems() returns Czech sentences, none when it finds
 * nothing to report, whereas ProjectTickets::from takes the values as they stand and passes over
 * members of the wrong type. A watched project with Jira hands its check on to
 * JiraTickets::problems, which tests the shape of the fields with isProjectKey, isEmail and
 * AccountForm::isHost.
 */
#include "core/tickets.h"

#include "core/account_form.h"

#include <unicode/utf8.h>

namespace tessaline {

namespace {

// Shown in the problems of the Jira fields.
constexpr std::string_view exampleSite = "firma.atlassian.net";
constexpr std::string_view exampleEmail = "jmeno@firma.cz";

// Not the same set as isWhitespaceOrNewline in core/text.h: this one has U+FEFF and lacks U+0085.
// The negative value that stands for an ill-formed byte matches nothing here.
bool isEmailSpace(UChar32 c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

} // namespace

std::string_view rawValue(TicketSource source) {
    switch (source) {
    case TicketSource::inherited:
        return "inherited";
    case TicketSource::linear:
        return "linear";
    case TicketSource::jira:
        return "jira";
    case TicketSource::none:
        return "none";
    }
    return {};
}

template <> std::optional<TicketSource> fromRaw<TicketSource>(std::string_view raw) {
    // Comparing with rawValue keeps both directions in step, but a new source is recognized only
    // once it is also in allTicketSources.
    for (TicketSource source : allTicketSources) {
        if (rawValue(source) == raw) return source;
    }
    return std::nullopt;
}

// `inheritedTeam` matters only for the inherited source: "VALO" gives "podle configu (Linear
// VALO)", and an absent team gives "podle configu (žádné)".
std::string title(TicketSource source, const std::optional<std::string>& inheritedTeam) {
    switch (source) {
    case TicketSource::inherited:
        return "podle configu (" + (inheritedTeam ? "Linear " + *inheritedTeam : std::string("žádné")) + ")";
    case TicketSource::linear:
        return "Linear";
    case TicketSource::jira:
        return "Jira";
    case TicketSource::none:
        return "žádné";
    }
    return {};
}

const std::string& JiraTickets::tokenHint() {
    // Built on the first call and kept, so the returned reference stays good for later use.
    static const std::string hint =
        "Na stránce tokenu zvolte „Create API token with scopes“, aplikaci Jira a rozsah " +
        std::string(tokenScope) + ". Token se uloží jen pro bota.";
    return hint;
}

std::vector<std::string> JiraTickets::problems() const {
    // Each field adds at most one sentence, in the order site, project key, user. Emptiness is
    // tested first, so that an unfilled field asks for a value instead of complaining about its
    // shape.
    std::vector<std::string> found;
    if (site.empty()) {
        found.push_back("Jira: zadejte adresu webu Atlassian, například " + std::string(exampleSite) + ".");
    } else if (!AccountForm::isHost(site)) {
        found.push_back("Jira: web má být jen adresa, například " + std::string(exampleSite) + ".");
    }
    if (projectKey.empty()) {
        found.push_back("Jira: zadejte klíč projektu, například QRT.");
    } else if (!isProjectKey(projectKey)) {
        found.push_back(
            "Jira: klíč projektu má být jako QRT: písmena, číslice, podtržítko, začíná písmenem.");
    }
    if (user.empty()) {
        found.push_back("Jira: zadejte e-mail účtu Atlassian, ke kterému patří token.");
    } else if (!isEmail(user)) {
        found.push_back("Jira: e-mail účtu Atlassian má tvar " + std::string(exampleEmail) + ".");
    }
    return found;
}

bool JiraTickets::isProjectKey(std::string_view text) {
    // Every allowed character is ASCII, so bytes count as characters here.
    if (text.size() < 2 || text.size() > 32) return false;
    // The size test above makes front() valid. "QRT" and "A_1" pass; "Q" is too short, "1AB"
    // starts with a digit and "qrt" is lower case.
    if (text.front() < 'A' || text.front() > 'Z') return false;
    for (char c : text) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) return false;
    }
    return true;
}

bool JiraTickets::isEmail(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    int ats = 0;
    // A byte that is not UTF-8 reads as a negative value and counts as one
    // scalar like any other.
    std::optional<UChar32> first;
    // An empty text never enters the loop; `ats` stays 0, which alone makes the result false.
    UChar32 last = -1;
    while (offset < length) {
        UChar32 c = 0;
        // The macro itself moves `offset` past what it read, ill-formed bytes included, so the
        // loop always advances.
        U8_NEXT(bytes, offset, length, c);
        if (!first) first = c;
        last = c;
        if (c == '@') ++ats;
        if (isEmailSpace(c)) return false;
    }
    // One "@" with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do not. No
    // dot is required after the "@".
    return ats == 1 && first != '@' && last != '@';
}

std::vector<std::string> WatchedProjectTickets::problems() const {
    if (const JiraTickets* jira = asJira()) return jira->problems();
    // For a Linear team only an empty key is reported; its shape is not checked. Choices that are
    // neither Jira nor a team have no problems.
    if (const Team* team = asTeam(); team && team->key.empty()) {
        return {"Linear: zadejte klíč týmu, například VALO."};
    }
    return {};
}

std::optional<ProjectTickets> ProjectTickets::from(const JSONValue* json) {
    // Absent means there was no object at all; an empty object still gives a result, with its
    // fields at their defaults.
    if (!json || !json->isObject()) return std::nullopt;
    ProjectTickets tickets;
    auto text = [&](std::string_view key, std::optional<std::string>& field) {
        const JSONValue* member = json->find(key);
        // A missing member, or one that is not a string, leaves the field as it was.
        if (auto value = member ? member->stringPtr() : std::nullopt) field = *value;
    };
    auto flag = [&](std::string_view key) -> std::optional<bool> {
        const JSONValue* member = json->find(key);
        return member ? member->boolValue() : std::nullopt;
    };
    if (const JSONValue* member = json->find("source"); member && member->isString()) {
        // Stored as read, without a check against the raw values of TicketSource.
        tickets.source = *member->stringPtr();
    }
    // A missing flag counts as false here, whereas credentialPresent below stays absent, so that
    // "not stated" can be told from "no".
    tickets.inherited = flag("inherited").value_or(false);
    text("team", tickets.team);
    text("projectKey", tickets.projectKey);
    text("site", tickets.site);
    text("user", tickets.user);
    text("credential", tickets.credential);
    text("credentialFile", tickets.credentialFile);
    tickets.credentialPresent = flag("credentialPresent");
    return tickets;
}

std::optional<ProjectTickets> ProjectTickets::from(const std::optional<JSONValue>& json) {
    return from(json ? &*json : nullptr);
}

// Sets only the team; `source` and the other fields keep their defaults.
ProjectTickets ProjectTickets::linearTeam(std::string team) {
    ProjectTickets tickets;
    tickets.team = std::move(team);
    return tickets;
}

} // namespace tessaline
