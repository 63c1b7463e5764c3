/*
 * Posts desktop notifications over the session bus, either for a short-lived command process or
 * from inside the running application. Both ways ask the service for its capabilities first,
 * because the answer decides whether the body is escaped, and then send one message built by the
 * same helper. The command way runs as coroutines on an event loop beside a watchdog timer, and
 * whichever finishes first ends the process with its status. The application way blocks its caller
 * for the answer and reports only success or failure.
 */
#include "control/notifications.h"

#include "core/isolated_text.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cerrno>

#include <unistd.h>

namespace tessaline::Notifications {

namespace {

// These texts and the statuses passed along with them are the command's contract described in the
// header, so change both together.
const char* const usageLine = "usage: --notify <title> <message>";
const char* const notAllowedLine = "Tessaline has not been allowed to send notifications yet";
const char* const turnedOffLine = "notifications of Tessaline are turned off in System Settings";
const char* const refusedPrefix = "the notification was refused: ";
const char* const noAnswerLine = "the notification center did not answer within 8 s";

// Longer than the command's watchdog, so that a service that never answers
// is always reported by the watchdog and not as a bus error.
constexpr int callTimeoutMs = 3 * answerTimeoutMs;

// Writes straight to the descriptor, so no stdio buffer holds text that ::_exit in end() would
// drop. A partial write goes on from where it stopped, an interrupted one is repeated, and any
// other failure gives up silently, since there is nowhere left to report it.
void writeLine(const std::string& text) {
    std::string line = text + "\n";
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Ends the process at once: whichever of the posting and the watchdog gets
// here first decides the status, and nothing runs after it.
[[noreturn]] void end(int status) {
    ::_exit(status);
}

// Returns the status instead of ending the process, so that post() stays an ordinary coroutine and
// only its caller decides to exit.
int fail(const std::string& message, int status) {
    writeLine(message);
    return status;
}

// An error reply may carry no message; its error name then keeps the line after the prefix from
// being empty.
QString errorText(const QDBusMessage& reply) {
    QString message = reply.errorMessage();
    return message.isEmpty() ? reply.errorName() : message;
}

QDBusMessage capabilitiesCall() {
    return QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, "GetCapabilities");
}

// An error reply or one without arguments counts as no markup, so a failed capabilities call does
// not stop the notification: the body is then sent unescaped.
bool usesMarkup(const QDBusMessage& capabilities) {
    return capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
           capabilities.arguments().first().toStringList().contains("body-markup");
}

// The order and types of the arguments are fixed by the Notify method: application name, replaced
// id, icon, title, body, actions, hints, expiry. The id must be unsigned, and 0 replaces no
// earlier notification; -1 leaves the expiry to the service. The body is cleaned of control
// characters before it is escaped.
QDBusMessage notifyMessage(const QString& title, const QString& body, bool markup) {
    QDBusMessage notify = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, "Notify");
    // The title is one line; the body keeps the bot's lines (an error of
    // several lines stays several lines). Neither carries another control
    // character.
    notify << QString::fromUtf8(applicationName) << 0u << QString()
           << QString::fromStdString(oneLine(title.toStdString()))
           << QString::fromStdString(bodyFor(outsideLines(body.toStdString()), markup)) << QStringList()
           << QVariantMap() << -1;
    return notify;
}

// An unknown status does not stop here: the call to the service is made all the same, and its
// reply decides between 0 and 1.
QCoro::Task<int> post(QString title, QString body) {
    const AuthorizationStatus status = co_await authorizationStatus();
    if (status == AuthorizationStatus::notDetermined) co_return fail(notAllowedLine, 1);
    if (status == AuthorizationStatus::denied) co_return fail(turnedOffLine, 3);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return fail(refusedPrefix + bus.lastError().message().toStdString(), 1);

    const QDBusMessage capabilities = co_await bus.asyncCall(capabilitiesCall(), callTimeoutMs);
    const bool markup = usesMarkup(capabilities);

    const QDBusMessage reply = co_await bus.asyncCall(notifyMessage(title, body, markup), callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return fail(refusedPrefix + errorText(reply).toStdString(), 1);
    co_return 0;
}

// Takes the strings by value so that they live in the coroutine's own frame while it is suspended
// on the bus.
QCoro::Task<void> postAndEnd(QString title, QString body) {
    const int status = co_await post(std::move(title), std::move(body));
    end(status);
}

} // namespace

// Needs no running event loop, as both calls block the thread. Each has its own time limit, so
// with the default of 2000 ms the caller may wait about 4 s. A failed capabilities call still
// leads to the second call.
bool postNow(const std::string& title, const std::string& body, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QDBusMessage capabilities = bus.call(capabilitiesCall(), QDBus::Block, timeoutMs);
    const QDBusMessage reply = bus.call(
        notifyMessage(QString::fromStdString(title), QString::fromStdString(body), usesMarkup(capabilities)),
        QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::string bodyFor(const std::string& body, bool serverUsesMarkup) {
    if (!serverUsesMarkup) return body;
    std::string escaped;
    escaped.reserve(body.size());
    // One pass over the bytes, so the ampersand of an inserted entity is not escaped again: R&D
    // becomes R&amp;D. Bytes of multi-byte UTF-8 characters never equal these five and pass
    // unchanged.
    for (char c : body) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QCoro::Task<AuthorizationStatus> authorizationStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return AuthorizationStatus::unknown;
    // The question goes to the bus itself and not to the notification service, so it does not
    // start a service that is not running yet.
    const QDBusMessage owner =
        co_await bus.asyncCall(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus", "NameHasOwner")
                                   << QString::fromUtf8(serviceName),
                               callTimeoutMs);
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
        owner.arguments().first().toBool())
        co_return AuthorizationStatus::authorized;
    // A service the bus starts on the first call counts as present too.
    const QDBusMessage activatable =
        co_await bus.asyncCall(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus", "ListActivatableNames"),
                               callTimeoutMs);
    if (activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
        activatable.arguments().first().toStringList().contains(QString::fromUtf8(serviceName)))
        co_return AuthorizationStatus::authorized;
    // Also reached when the bus answers either question with an error, so unknown does not prove
    // that no service exists.
    co_return AuthorizationStatus::unknown;
}

void runCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) end(fail(usageLine, 2));

    // QCoreApplication keeps references to argc and argv, so they must outlive it, hence the
    // statics.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tessaline";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives until the process ends
    }

    // Set before the posting, so the 8 s cover all the bus calls together and not each one.
    QTimer::singleShot(answerTimeoutMs, Qt::PreciseTimer, QCoreApplication::instance(), [] {
        writeLine(noAnswerLine);
        end(1);
    });
    // Waits for the event loop, which the replies need. The task is not kept: the coroutine runs
    // on by itself and ends the process.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [title = QString::fromStdString(arguments[0]),
                        body = QString::fromStdString(arguments[1])] { postAndEnd(title, body); });
    QCoreApplication::exec();
    end(1); // the loop only ends through one of the two endings above
}

} // namespace tessaline::Notifications
