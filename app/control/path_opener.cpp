/*
 * Hands paths, addresses and commands to the workspace and turns its answers into Czech sentences,
 * with none meaning success. Whatever can be checked or prepared here, such as a missing folder, a
 * missing log, an address's scheme or a terminal script, is dealt with before the workspace is
 * asked. The operations are independent of one another and share only the workspace pointer. They
 * take their strings by value, since a coroutine may resume after the caller's own strings are
 * gone.
 */
#include "control/path_opener.h"

#include "control/terminal_script.h"

#include <filesystem>
#include <system_error>

namespace tessaline {

namespace {

// For "/var/log/bot.log" this gives "/var/log"; a bare "bot.log" has no parent and gives "/", so
// the message always names a folder.
std::string folderHolding(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

bool hasScheme(std::string_view address, std::string_view scheme) {
    if (address.size() <= scheme.size() || address[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

} // namespace

PathOpener::PathOpener(std::shared_ptr<Workspace> workspace) : workspace_(std::move(workspace)) {}

QCoro::Task<std::optional<std::string>> PathOpener::openFolder(std::string path) const {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Something other than a folder at the path becomes an error with a readable reason; when the
    // check itself fails, its own error is kept for the message.
    if (!error && !std::filesystem::is_directory(path, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) co_return "Složku " + path + " se nepodařilo vytvořit: " + error.message();
    const bool opened = co_await workspace_->open(path, std::nullopt);
    if (!opened) co_return "Složku " + path + " se nepodařilo otevřít.";
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> PathOpener::openLog(std::string path) const {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) co_return "Log " + path + " zatím neexistuje.";

    // The log's own application is only looked for, not passed on: open() then gets none, as for a
    // folder. The plain-text application is named explicitly because it is not the one registered
    // for the file.
    const std::optional<std::string> own = co_await workspace_->applicationFor(path);
    std::optional<std::string> application;
    if (!own) {
        std::optional<std::string> plainText = co_await workspace_->plainTextApplication();
        application = std::move(plainText);
    }
    // With neither application, opening is not tried and the file manager is next.
    if (own || application) {
        const bool opened = co_await workspace_->open(path, application);
        if (opened) co_return std::nullopt;
    }
    // Not opened: shown in the file manager instead, when that works.
    const bool shown = co_await workspace_->reveal(path);
    if (shown) co_return "Log " + path + " se nepodařilo otevřít, je ukázaný ve správci souborů.";
    co_return "Log " + path + " se nepodařilo otevřít a nepodařilo se otevřít ani složku " + folderHolding(path) +
        ".";
}

QCoro::Task<std::optional<std::string>> PathOpener::reveal(std::string path) const {
    const bool shown = co_await workspace_->reveal(path);
    if (shown) co_return std::nullopt;
    co_return "Složku " + folderHolding(path) + " se nepodařilo otevřít.";
}

QCoro::Task<std::optional<std::string>> PathOpener::openPage(std::string address) const {
    // Decided before the workspace sees the address, so file paths and other schemes never reach
    // it.
    const bool allowed =
        hasScheme(address, "http") || hasScheme(address, "https") || hasScheme(address, "mailto");
    if (!allowed) co_return "Stránku " + address + " se nepodařilo otevřít.";
    const bool opened = co_await workspace_->open(address, std::nullopt);
    if (opened) co_return std::nullopt;
    co_return "Stránku " + address + " se nepodařilo otevřít.";
}

QCoro::Task<std::optional<std::string>> PathOpener::runInTerminal(std::string searchPath,
                                                                  std::string command) const {
    std::string script;
    // Filesystem errors derive from std::system_error and are caught here too; the message uses
    // the bare reason from the code, without the paths that what() may add.
    try {
        script = TerminalScript::write(TerminalScript::folder(), TerminalScript::text(searchPath, command));
    } catch (const std::system_error& error) {
        co_return "Otevření terminálu se nepovedlo: " + error.code().message();
    }
    const std::optional<std::string> problem = co_await workspace_->runInTerminal(script);
    if (problem)
        co_return "Otevření terminálu se nepovedlo: " + *problem;
    co_return std::nullopt;
}

} // namespace tessaline
