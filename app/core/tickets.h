// Where a watched project's tickets come from: the picker's four choices, a
// Jira source with its checks, a project's ticket setting in config.json and
// the effective source that the status report gives for a project.
#pragma once

#include "core/json_value.h"
#include "core/raw_value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

// The choices of the ticket-source picker, in picker order.
enum class TicketSource { inherited, linear, jira, none };

inline constexpr std::array<TicketSource, 4> allTicketSources{TicketSource::inherited, TicketSource::linear,
                                                              TicketSource::jira, TicketSource::none};

std::string_view rawValue(TicketSource source);
// Exactly "inherited", "linear", "jira" or "none" (case matters).
template <> std::optional<TicketSource> fromRaw<TicketSource>(std::string_view raw);

// "podle configu (Linear KEB)" / "podle configu (žádné)", "Linear", "Jira", "žádné".
std::string title(TicketSource source, const std::optional<std::string>& inheritedTeam);

// A Jira project as a project's ticket source.
struct JiraTickets {
    std::string site{};                     // host of the Atlassian cloud site, no scheme or path
    std::string projectKey{};               // the prefix of the project's issue keys
    std::string user{};                     // e-mail of the Atlassian account the API token belongs to
    std::optional<std::string> tokenFile{}; // absent: the bot keeps the token in its own store
    std::optional<std::string> cloudId{};

    // The source word of a Jira ticket source.
    static constexpr std::string_view source = "jira";
    // The token lives in the bot's own store.
    static constexpr std::string_view storedToken = "stored";
    // The one API-token scope the bot needs.
    static constexpr std::string_view tokenScope = "read:jira-work";
    // Atlassian's page on which API tokens are created.
    static constexpr std::string_view tokenPage =
        "https://id.atlassian.com/manage-profile/security/api-tokens";
    // The hint beside the token field.
    static const std::string& tokenHint();

    // Problems in the order site, project key, e-mail; empty when complete.
    std::vector<std::string> problems() const;

    // 2 to 32 characters: an upper-case ASCII letter, then upper-case ASCII
    // letters, digits or "_".
    static bool isProjectKey(std::string_view text);
    // Exactly one "@", not first nor last, and no white space.
    static bool isEmail(std::string_view text);

    bool operator==(const JiraTickets&) const = default;
};

// A watched project's ticket setting in config.json: its own Linear team, a
// Jira project, the bot's global setting, or none.
struct WatchedProjectTickets {
    struct Team {
        std::string key{};
        std::optional<std::string> apiKeyFile{};
        bool operator==(const Team&) const = default;
    };
    struct Inherited {
        bool operator==(const Inherited&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<Team, JiraTickets, Inherited, None> value = Inherited{};

    static WatchedProjectTickets team(std::string key, std::optional<std::string> apiKeyFile = std::nullopt) {
        return {Team{std::move(key), std::move(apiKeyFile)}};
    }
    static WatchedProjectTickets jira(JiraTickets jira) { return {std::move(jira)}; }
    static WatchedProjectTickets inherited() { return {Inherited{}}; }
    static WatchedProjectTickets none() { return {None{}}; }

    const Team* asTeam() const { return std::get_if<Team>(&value); }
    const JiraTickets* asJira() const { return std::get_if<JiraTickets>(&value); }
    bool isInherited() const { return std::holds_alternative<Inherited>(value); }
    bool isNone() const { return std::holds_alternative<None>(value); }

    // The Jira problems, or "Linear: zadejte klíč týmu, například VALO." for a
    // team without a key.
    std::vector<std::string> problems() const;

    bool operator==(const WatchedProjectTickets&) const = default;
};

// The effective ticket source of a project as the status report gives it.
struct ProjectTickets {
    std::string source = "linear"; // "linear" or "jira", any other text unchanged
    bool inherited = false;        // the project uses the global Linear settings
    std::optional<std::string> team{};
    std::optional<std::string> projectKey{};
    std::optional<std::string> site{};
    std::optional<std::string> user{};
    // "stored" when the bot keeps the token or key in its own store.
    std::optional<std::string> credential{};
    std::optional<std::string> credentialFile{};
    std::optional<bool> credentialPresent{};

    // Absent unless the value is an object; members of the wrong kind keep
    // their defaults.
    static std::optional<ProjectTickets> from(const JSONValue* json);
    static std::optional<ProjectTickets> from(const std::optional<JSONValue>& json);

    // A project that has only its own Linear team.
    static ProjectTickets linearTeam(std::string team);

    bool isJira() const { return source == JiraTickets::source; }

    bool operator==(const ProjectTickets&) const = default;
};

namespace TicketsSummary {

// The global Linear settings of the effective configuration.
struct LinearSection {
    std::optional<std::string> team{};
    std::optional<std::string> apiKeyFile{};
    bool operator==(const LinearSection&) const = default;
};

} // namespace TicketsSummary

} // namespace tessaline
