// The bot's `provider status --json` answer (is Claude Code / Codex installed
// and logged in, the bot's own Codex home, the Codex command host) and the
// verdicts derived from its Codex section.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

class JSONValue;

struct ProviderStatusReport {
    struct Claude {
        bool installed = false;
        std::optional<std::string> version;
        std::optional<bool> loggedIn; // absent: not determined
        std::optional<std::string> method;

        bool operator==(const Claude&) const = default;

        // Absent for a missing value or a non-object.
        static std::optional<Claude> from(const JSONValue* json);
    };

    struct Codex {
        bool installed = false;
        std::optional<std::string> version;
        std::optional<std::string> home; // the bot's own Codex home (trimmed, absent when blank)
        std::optional<bool> loggedIn;    // absent: not determined
        std::optional<bool> hostOk;      // the command host is approved; absent: not determined
        std::optional<std::string> hostPath; // trimmed, absent when blank
        std::optional<std::string> hostHint; // the bot's advice, may hold a command in backticks

        bool operator==(const Codex&) const = default;

        // Reads an object; members of another type count as absent.
        static Codex from(const JSONValue& json);

        // The shell command that approves the command host, only when hostOk is
        // false: the quoted hostPath and " --help", else the command between the
        // first two backticks of hostHint. It is shown or copied, never run here.
        std::optional<std::string> hostCommand() const;
    };

    std::optional<Claude> claude;
    Codex codex;

    bool operator==(const ProviderStatusReport&) const = default;

    // Throws JSONParseError: the parser's own, or "provider status without a
    // codex section" (offset 0) when "codex" is not an object.
    static ProviderStatusReport parse(std::string_view text);
};

// The verdict of the Codex check of the environment checks.
struct CodexReadiness {
    enum class Severity { ok, warning, blocked, notUsed };

    // A readiness nobody evaluated blocks rather than passes.
    Severity severity = Severity::blocked;
    std::string detail; // one line for the check row
    std::string hint;   // what to do (may be empty)
    bool needsLogin = false;
    std::optional<std::string> hostCommand;

    bool operator==(const CodexReadiness&) const = default;

    static constexpr std::string_view installHint =
        "Codex je volitelný druhý provider. Nainstaluj ho (`npm i -g @openai/codex`) a zkontroluj znovu.";

    // `inUse`: the bot's configuration reviews with Codex.
    static CodexReadiness evaluate(const ProviderStatusReport::Codex& codex, bool inUse);

    // The one-line warning of the settings window; absent when there is
    // nothing to warn about.
    static std::optional<std::string> warning(const std::optional<ProviderStatusReport::Codex>& codex);
};

} // namespace tessaline
