// System notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), and the `--notify`
// command mode with which the bot has the application post one.
#pragma once

#include <QCoroTask>

#include <string>
#include <vector>

namespace tessaline::Notifications {

// Whether the application may post notifications. The desktop asks no
// permission: a notification service on the session bus means authorized;
// without one the state is unknown. The other cases exist for the settings'
// wording.
enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral, unknown };

inline constexpr const char* serviceName = "org.freedesktop.Notifications";
inline constexpr const char* objectPath = "/org/freedesktop/Notifications";
// The name the notifications are posted under.
inline constexpr const char* applicationName = "Tessaline";
// How long the command waits for the notification service.
inline constexpr int answerTimeoutMs = 8000;

// The command mode: `arguments` are those after "--notify". Posts one
// notification and ends the process; never returns. Needs no display: it
// creates a QCoreApplication when none exists and must be called before any
// GUI object exists. The title is posted on one line (line breaks as
// spaces), the message with its lines (each line break a line feed) and tabs;
// no other control character. Exit statuses, with one English line on
// standard error:
//   0  the service accepted the notification (nothing written)
//   1  "Tessaline has not been allowed to send notifications yet"
//   1  "the notification was refused: <the service's or the bus's error>"
//   1  "the notification center did not answer within 8 s"
//   2  "usage: --notify <title> <message>" (not exactly two arguments)
//   3  "notifications of Tessaline are turned off in System Settings"
// Only the first ending counts.
[[noreturn]] void runCommandLine(const std::vector<std::string>& arguments);

// The current state, asked of the session bus. Never fails. Must be awaited
// on the main thread.
QCoro::Task<AuthorizationStatus> authorizationStatus();

// Posts one notification from the running application and waits for the
// service's answer, at most `timeoutMs` for each call: for the moment the
// application is about to end. Whether the service took it.
bool postNow(const std::string& title, const std::string& body, int timeoutMs = 2000);

// The body as the service shows it: escaped for services that announce
// "body-markup" (& < > ' "), unchanged otherwise.
std::string bodyFor(const std::string& body, bool serverUsesMarkup);

} // namespace tessaline::Notifications
