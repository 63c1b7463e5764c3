// The result of the bot's test notification, as the notice after the test.
#pragma once

#include "core/cli_reports.h"

#include <string>

namespace tessaline::Labels {

// What happened to the test notification and, when it went out, where to look
// if nothing was shown.
std::string notificationTest(const NotificationTestReport& report);

} // namespace tessaline::Labels
