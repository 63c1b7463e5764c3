// The onboarding checks: the bot's checkout and Node, git, Claude Code and its
// subscription login, Codex, the forge accounts, the watched projects, the
// bot's configuration and the launch agent. Functions without state; every
// error, time-out or unreadable answer becomes an outcome, none of them throws.
#pragma once

#include "control/bot_cli.h"
#include "control/bot_environment.h"
#include "core/accounts_report.h"
#include "core/claude_login.h"
#include "core/project_choices.h"
#include "core/provider_status.h"
#include "core/status_report.h"
#include "model/check_result.h"

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::OnboardingChecks {

// Asynchronous sources that may throw; their what() is the detail shown.
using ProjectsSource = std::function<QCoro::Task<ProjectChoices>()>;
using ProviderStatusSource = std::function<QCoro::Task<ProviderStatusReport>()>;
using AccountsSource = std::function<QCoro::Task<AccountsReport>()>;
// `launchctl list <label>`: loaded, not loaded, or none when nothing is known;
// throws with the failure text when the tool cannot tell or cannot be run.
using AgentProbe = std::function<QCoro::Task<std::optional<bool>>(std::string label)>;

// The arguments of the one-request test of a Claude token.
inline const std::array<std::string_view, 14> tokenRequestArguments{"-p",
                                                                    "Reply with OK",
                                                                    "--model",
                                                                    "haiku",
                                                                    "--max-turns",
                                                                    "1",
                                                                    "--tools",
                                                                    "",
                                                                    "--output-format",
                                                                    "json",
                                                                    "--no-session-persistence",
                                                                    "--strict-mcp-config",
                                                                    "--setting-sources",
                                                                    ""};

// Titles of the rows, by id.
inline constexpr std::string_view codexTitle = "Codex (druhý provider)";
std::string title(std::string_view id, const BotEnvironment& environment);

// All eight checks at once; the results in the order bot, git, claude, codex,
// accounts, projects, config, agent. `bundle` tells the application's own bot
// apart; `agentLoaded` asks the launchctl tool.
QCoro::Task<std::vector<CheckResult>> run(BotEnvironment environment, BotCLI cli,
                                          std::optional<StatusReport> report, std::string claudeTokenFile,
                                          std::string host, ProjectsSource projects,
                                          ProviderStatusSource providerStatus, AppBundle bundle,
                                          AgentProbe agentLoaded);

QCoro::Task<CheckResult::Outcome> checkBot(BotEnvironment environment, AppBundle bundle);
QCoro::Task<CheckResult::Outcome> checkGit(BotEnvironment environment);
QCoro::Task<CheckResult::Outcome> checkClaude(BotEnvironment environment, std::optional<StatusReport> report,
                                              std::string tokenFile);
QCoro::Task<CheckResult::Outcome> checkCodex(bool inUse, ProviderStatusSource providerStatus);
QCoro::Task<CheckResult::Outcome> checkAccounts(BotEnvironment environment, std::string homeHost,
                                                AccountsSource accounts, AccountsSource discover);
QCoro::Task<CheckResult::Outcome> checkProjects(ProjectsSource projects);
QCoro::Task<CheckResult::Outcome> checkConfig(BotEnvironment environment, BotCLI cli);
QCoro::Task<CheckResult::Outcome> checkAgent(BotEnvironment environment, AgentProbe agentLoaded);

// The projects verdict of a projects report.
CheckResult::Outcome outcome(const ProjectChoices& choices);

// "<executable> --version" (15 s): its trimmed output when it exited with 0.
QCoro::Task<std::optional<std::string>> version(std::string executable,
                                                std::map<std::string, std::string> environment);

// One real request with the Claude executable, from the temporary folder (60 s).
QCoro::Task<ClaudeLogin::RequestOutcome> tokenRequest(std::string executable,
                                                      std::map<std::string, std::string> environment);

// The major version of a Node version text: the first run of digits.
std::optional<long long> majorVersion(std::string_view version);

} // namespace tessaline::OnboardingChecks
