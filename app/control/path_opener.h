// Shows the bot's files to the user in other programs: the folder of run
// archives, the bot's log, a run's archive, web pages and the set-up
// commands in a terminal. Each operation answers nothing when it worked and
// otherwise a Czech text saying what went wrong; none shows a dialog.
#pragma once

#include "control/workspace.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace tessaline {

class PathOpener {
public:
    explicit PathOpener(std::shared_ptr<Workspace> workspace);

    // Creates the folder with its parents, then opens it.
    // "Složku <path> se nepodařilo vytvořit: <reason>" or
    // "Složku <path> se nepodařilo otevřít."
    QCoro::Task<std::optional<std::string>> openFolder(std::string path) const;

    // Opens the log with the application of its type, else with the
    // plain-text application; when neither exists or opening fails, selects
    // it in the file manager.
    // "Log <path> zatím neexistuje." (nothing is created),
    // "Log <path> se nepodařilo otevřít, je ukázaný ve správci souborů." or,
    // when the file manager could not show it either,
    // "Log <path> se nepodařilo otevřít a nepodařilo se otevřít ani složku <folder holding it>."
    QCoro::Task<std::optional<std::string>> openLog(std::string path) const;

    // Selects a file or folder in the file manager; never opens it (a run's
    // archive is only ever shown this way).
    // "Složku <folder holding it> se nepodařilo otevřít." when nothing could
    // be shown.
    QCoro::Task<std::optional<std::string>> reveal(std::string path) const;

    // Opens an http, https or mailto address; any other is refused.
    // "Stránku <address> se nepodařilo otevřít."
    QCoro::Task<std::optional<std::string>> openPage(std::string address) const;

    // Writes the command's terminal script (TerminalScript) and runs it in a
    // terminal window. "Otevření terminálu se nepovedlo: <reason>" when the
    // script cannot be written or no terminal starts.
    QCoro::Task<std::optional<std::string>> runInTerminal(std::string searchPath, std::string command) const;

private:
    std::shared_ptr<Workspace> workspace_;
};

} // namespace tessaline
