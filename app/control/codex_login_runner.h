// Runs the prepared `codex login` for the bot's own Codex home and says how it
// went. Silent: no standard input, no streamed output.
#pragma once

#include "control/cancel_token.h"
#include "core/codex_login.h"

#include <QCoroTask>

#include <map>
#include <string>

namespace tessaline::CodexLoginRunner {

// The child's environment is `environment` with the plan's variables laid over
// it; its working folder is the system's temporary folder. Never fails: a
// login that cannot be started is failed with "codex login nejde spustit: "
// and the reason, any other ending than status 0 failed with the ending in
// words. The model passes the bot environment's processEnvironment() and ten
// minutes.
QCoro::Task<CodexLogin::Outcome> run(CodexLogin::Plan plan, std::map<std::string, std::string> environment,
                                     double timeout, CancelToken cancel = {});

} // namespace tessaline::CodexLoginRunner
