// One row of the onboarding checklist: what a check found on this machine,
// what the user should do about it and the fixes the window offers.
#pragma once

#include "core/accounts_report.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct CheckResult {
    enum class State { ok, warning, failed, notUsed };

    // A fix the onboarding window offers as a button.
    class Action {
    public:
        enum class Kind {
            copyCodexHostCommand,
            createConfig,
            installAgent,
            installClaude,
            setupClaudeToken,
            openGitlabTokenPage,
            loginCodex,
        };

        static Action copyCodexHostCommand(std::string command) {
            return Action(Kind::copyCodexHostCommand, std::move(command));
        }
        static Action createConfig() { return Action(Kind::createConfig); }
        static Action installAgent() { return Action(Kind::installAgent); }
        static Action installClaude() { return Action(Kind::installClaude); }
        static Action setupClaudeToken() { return Action(Kind::setupClaudeToken); }
        static Action openGitlabTokenPage() { return Action(Kind::openGitlabTokenPage); }
        static Action loginCodex() { return Action(Kind::loginCodex); }

        Kind kind() const { return kind_; }
        // The command to copy; empty for every other fix.
        const std::string& command() const { return command_; }

        // The same fix; two copies of a command only with the same command.
        bool operator==(const Action&) const = default;

    private:
        explicit Action(Kind kind, std::string command = {}) : kind_(kind), command_(std::move(command)) {}
        Kind kind_;
        std::string command_;
    };

    struct Outcome {
        State state = State::failed;
        std::string detail{};
        std::string hint{};
        std::optional<Action> action{};
        std::optional<Action> secondaryAction{};
        // Logins on this machine that may be added; only the accounts check has them.
        std::vector<AccountsReport::Login> logins{};

        bool operator==(const Outcome&) const = default;
    };

    // "bot", "git", "claude", "codex", "accounts", "projects", "config", "agent".
    std::string id;
    std::string title;
    Outcome outcome;

    bool operator==(const CheckResult&) const = default;
};

} // namespace tessaline
