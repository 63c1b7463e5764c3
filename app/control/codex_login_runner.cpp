/*
 * Lays the plan's variables over the given environment, runs the login as a child process and
 * turns its ending, or the exception that prevented one, into an outcome.
 */
#include "control/codex_login_runner.h"

#include "control/subprocess.h"

#include <QDir>

#include <exception>

namespace tessaline::CodexLoginRunner {

QCoro::Task<CodexLogin::Outcome> run(CodexLogin::Plan plan, std::map<std::string, std::string> environment,
                                     double timeout, CancelToken cancel) {
    for (const auto& [name, value] : plan.environment)
        environment[name] = value;
    const std::string folder = QDir::tempPath().toStdString();
    std::optional<ProcessResult> result;
    std::string failure;
    try {
        result = co_await Subprocess::run(plan.executable, plan.arguments, std::move(environment), folder,
                                          std::nullopt, timeout, {}, std::move(cancel));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // There is no result exactly when the call above threw a standard exception, and failure then
    // holds its text.
    if (!result) co_return CodexLogin::Failed{"codex login nejde spustit: " + failure};
    co_return CodexLogin::outcome(result->ending);
}

} // namespace tessaline::CodexLoginRunner
