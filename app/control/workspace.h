// The desktop operations that show things to the user in other programs:
// opening files, folders and pages, selecting a file in the file manager, and
// running a script in a terminal window. Behind an interface so that the
// callers can be tested without a desktop.
#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens a location (an absolute path or an address): with the application
    // of the given desktop entry file when one is given, otherwise with the
    // desktop's choice. True when it was opened.
    virtual QCoro::Task<bool> open(std::string location, std::optional<std::string> application) = 0;
    // Selects the file or folder in a file-manager window; without a file
    // manager that can select, opens the folder holding it. True when
    // something was shown.
    virtual QCoro::Task<bool> reveal(std::string path) = 0;
    // The desktop entry file of the application that opens this file, if any.
    virtual QCoro::Task<std::optional<std::string>> applicationFor(std::string path) = 0;
    // The desktop entry file of the application that opens plain text, if any.
    virtual QCoro::Task<std::optional<std::string>> plainTextApplication() = 0;
    // Runs an executable script in a new terminal window. Empty when it was
    // started, otherwise the reason in Czech.
    virtual QCoro::Task<std::optional<std::string>> runInTerminal(std::string script) = 0;
};

// The workspace of the desktop session, through the programs on the search
// path: `gio open` (else `xdg-open`) for files, folders and pages, `gio mime`
// and `gio launch` for the applications of a content type, the session bus's
// org.freedesktop.FileManager1 to select a file, `x-terminal-emulator` (then
// gnome-terminal, konsole, xfce4-terminal, xterm) for scripts. Every program
// is started apart from the application (nothing ends it), with
// the null device for its input and output; one that is still running after
// a few seconds counts as having opened what it was given.
class SystemWorkspace : public Workspace {
public:
    QCoro::Task<bool> open(std::string location, std::optional<std::string> application) override;
    QCoro::Task<bool> reveal(std::string path) override;
    QCoro::Task<std::optional<std::string>> applicationFor(std::string path) override;
    QCoro::Task<std::optional<std::string>> plainTextApplication() override;
    QCoro::Task<std::optional<std::string>> runInTerminal(std::string script) override;

    // The terminals tried, in order, each with the argument that precedes
    // the program to run.
    static const std::vector<std::pair<std::string, std::string>>& terminals();

    // The default application of a content type from the output of
    // `gio mime <type>` in the C locale: the default one, else the first
    // registered one.
    static std::optional<std::string> handlerFromGioMime(const std::string& output);
};

} // namespace tessaline
