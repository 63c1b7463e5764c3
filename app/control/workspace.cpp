/*
 * Opens files and links, shows files in the file manager, finds the application for a content type
 * and runs a script in a terminal, through the desktop's own tools. Everything that starts a
 * visible program goes through launch(), which waits a short while and sorts the result into three
 * cases; the callers turn these into a bool or an error text. Lookups of a handler run gio to its
 * end instead and parse what it printed. The functions that wait are coroutines awaiting Qt
 * timers, D-Bus replies or subprocesses, so they need a running event loop.
 */
#include "control/workspace.h"

#include "control/subprocess.h"

#include <QCoroDBusPendingCall>
#include <QCoroTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tessaline {

namespace {

// How long a started program may take to say that it failed; one still
// running after that is taken to be showing what it was given.
constexpr std::chrono::milliseconds settleTime{5000};

std::optional<QString> executable(const char* name) {
    QString found = QStandardPaths::findExecutable(QString::fromUtf8(name));
    if (found.isEmpty()) return std::nullopt;
    return found;
}

// `failed` means the program started but crashed or ended with a non-zero code within the settle
// time; `opened` covers both an exit with 0 in that time and a program still running after it.
enum class Launch { failedToStart, failed, opened };

// Starts a program apart from the application: the null device for its
// standard streams and no time-out that would end it.
QCoro::Task<Launch> launch(QString program, QStringList arguments) {
    auto* process = new QProcess; // deleted once the program has ended
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    // Whichever comes first ends the wait: the program ends, it cannot be
    // started, or the settle time is over.
    struct Outcome {
        bool ended = false;
        bool failedToStart = false;
        bool succeeded = false;
    };
    // Shared with the handlers below, which stay connected after the wait is over: a program that
    // ends a minute later still writes here, when the coroutine is already gone.
    auto outcome = std::make_shared<Outcome>();
    // The timer is the single thing awaited. Each early result restarts it with 0, so the
    // coroutine resumes from the event loop and not from inside a signal of the process. As a
    // child of the process it is deleted with it.
    auto* settle = new QTimer(process);
    settle->setSingleShot(true);
    QObject::connect(process, &QProcess::finished, settle,
                     [outcome, settle](int code, QProcess::ExitStatus status) {
                         outcome->ended = true;
                         outcome->succeeded = status == QProcess::NormalExit && code == 0;
                         settle->start(0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, settle,
                     [outcome, settle](QProcess::ProcessError error) {
                         // Other errors do not end the wait here: a crash, for one, also emits
                         // finished(), which records it as ended without success.
                         if (error != QProcess::FailedToStart) return;
                         outcome->failedToStart = true;
                         settle->start(0);
                     });
    // Must come before process->start(): a failure reported during the start sets the timer to 0,
    // and starting it afterwards would put the full five seconds back.
    settle->start(settleTime);
    process->start();
    co_await *settle;

    if (outcome->failedToStart || outcome->ended) {
        process->deleteLater();
        co_return outcome->failedToStart ? Launch::failedToStart
                                         : (outcome->succeeded ? Launch::opened : Launch::failed);
    }
    // The program is still running, and destroying its QProcess now would kill it, so the object
    // lives on without an owner until the program ends.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    co_return Launch::opened;
}

// A location that starts with "-" would be taken for an option by the
// opener: it is a path relative to our folder, and goes in absolute form.
std::string safeLocation(const std::string& location) {
    if (!location.starts_with('-')) return location;
    std::error_code error;
    // With /home/u as the current folder, "-a.txt" becomes "/home/u/-a.txt"; if that folder cannot
    // be read, "./-a.txt" still keeps the dash from coming first.
    const auto absolute = std::filesystem::absolute(location, error);
    return error ? "./" + location : absolute.string();
}

QString uriOf(const std::string& location) {
    const QString text = QString::fromStdString(safeLocation(location));
    if (text.startsWith('/')) return QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded);
    return text;
}

// Gives the full path of the desktop file that handles the type, or nothing when gio is missing,
// fails or names no handler, or when the named desktop file is not found.
QCoro::Task<std::optional<std::string>> handlerOf(QString contentType) {
    auto gio = executable("gio");
    if (!gio) co_return std::nullopt;
    auto environment = QProcessEnvironment::systemEnvironment();
    Subprocess::Environment childEnvironment;
    for (const QString& name : environment.keys())
        childEnvironment[name.toStdString()] = environment.value(name).toStdString();
    // handlerFromGioMime() looks for English phrases, so a translated output would match nothing.
    childEnvironment["LC_ALL"] = "C";
    std::vector<std::string> arguments{std::string("mime"), contentType.toStdString()};
    ProcessResult result;
    try {
        result = co_await Subprocess::run(gio->toStdString(), std::move(arguments),
                                          std::move(childEnvironment), std::nullopt, std::nullopt, 10.0);
    } catch (const SubprocessError&) {
        co_return std::nullopt;
    }
    if (result.ending != ProcessEnding::exited(0)) co_return std::nullopt;
    auto id = SystemWorkspace::handlerFromGioMime(result.stdout);
    if (!id) co_return std::nullopt;
    const QString file =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(*id));
    if (file.isEmpty()) co_return std::nullopt;
    co_return file.toStdString();
}

} // namespace

// A default application wins at once; otherwise the first entry listed under "Registered
// applications:" is used. So "Default application for “text/plain”: a.desktop" gives "a.desktop"
// whatever follows it.
std::optional<std::string> SystemWorkspace::handlerFromGioMime(const std::string& output) {
    std::optional<std::string> registered;
    bool inRegistered = false;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (line.starts_with("Default application for ")) {
            // The last ": " is taken, so an earlier one in the line would not cut the name short;
            // a line with nothing after it is skipped and the search goes on.
            const auto colon = line.rfind(": ");
            if (colon != std::string_view::npos && colon + 2 < line.size())
                return std::string(line.substr(colon + 2));
            continue;
        }
        if (!line.starts_with('\t') && !line.starts_with(' ')) {
            // Any unindented line ends the previous section, so indented entries under another
            // heading are not taken for registered ones.
            inRegistered = line.starts_with("Registered applications:");
            continue;
        }
        if (inRegistered && !registered) {
            auto first = line.find_first_not_of(" \t");
            if (first != std::string_view::npos) registered = std::string(line.substr(first));
        }
    }
    return registered;
}

// The first tool found decides: xdg-open is tried only when gio is not installed, not when gio
// fails. With a given application there is no fallback at all.
QCoro::Task<bool> SystemWorkspace::open(std::string location, std::optional<std::string> application) {
    if (application) {
        auto gio = executable("gio");
        if (!gio) co_return false;
        QStringList arguments{QStringLiteral("launch"), QString::fromStdString(safeLocation(*application)),
                              QString::fromStdString(safeLocation(location))};
        const Launch launched = co_await launch(*gio, arguments);
        co_return launched == Launch::opened;
    }
    if (auto gio = executable("gio")) {
        QStringList arguments{QStringLiteral("open"), uriOf(location)};
        const Launch launched = co_await launch(*gio, arguments);
        co_return launched == Launch::opened;
    }
    if (auto xdgOpen = executable("xdg-open")) {
        QStringList arguments{uriOf(location)};
        const Launch launched = co_await launch(*xdgOpen, arguments);
        co_return launched == Launch::opened;
    }
    co_return false;
}

QCoro::Task<bool> SystemWorkspace::reveal(std::string path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList(uriOf(path)) << QString();
        // The file manager gets ten seconds to answer. An error reply, including the one for a
        // time-out or a missing service, leads to opening the parent folder instead.
        const QDBusMessage reply = co_await bus.asyncCall(call, 10000);
        if (reply.type() == QDBusMessage::ReplyMessage) co_return true;
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = "/";
    const bool opened = co_await open(std::move(folder), std::nullopt);
    co_return opened;
}

QCoro::Task<std::optional<std::string>> SystemWorkspace::applicationFor(std::string path) {
    // The type comes from the file's name and, where that does not settle it, from its content.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
    co_return co_await handlerOf(type.name());
}

QCoro::Task<std::optional<std::string>> SystemWorkspace::plainTextApplication() {
    co_return co_await handlerOf(QStringLiteral("text/plain"));
}

// Pairs of a program and the option that precedes the command to run, in order of preference. The
// list is static, so the references runInTerminal() holds into it stay valid while it is
// suspended.
const std::vector<std::pair<std::string, std::string>>& SystemWorkspace::terminals() {
    static const std::vector<std::pair<std::string, std::string>> list{
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
        {"xfce4-terminal", "-x"},      {"xterm", "-e"},
    };
    return list;
}

// Returns nothing on success and a text for the user otherwise. If x-terminal-emulator is not
// installed and gnome-terminal cannot be started, konsole is tried; should that exit with 1 within
// the settle time, its name goes into the text and xterm is not tried.
QCoro::Task<std::optional<std::string>> SystemWorkspace::runInTerminal(std::string script) {
    // The first terminal that starts is the one: one that fails after it
    // started is reported rather than followed by a second window.
    for (const auto& [name, option] : terminals()) {
        auto program = executable(name.c_str());
        if (!program) continue;
        QStringList arguments{QString::fromStdString(option), QString::fromStdString(script)};
        const Launch launched = co_await launch(*program, arguments);
        switch (launched) {
        case Launch::opened:
            co_return std::nullopt;
        case Launch::failed:
            co_return name + " skončil chybou.";
        case Launch::failedToStart:
            continue;
        }
    }
    co_return std::string("nenašel se žádný terminál, který by šel spustit (x-terminal-emulator, "
                          "gnome-terminal, konsole, xfce4-terminal, xterm).");
}

} // namespace tessaline
