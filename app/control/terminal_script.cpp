/*
 * Builds a shell script as a string, picks a folder for it and creates it there as a new
 * executable file, in three independent steps that share no state.
 */
#include "control/terminal_script.h"

#include "core/bot_paths.h"
#include "core/safe_file.h"
#include "core/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tessaline::TerminalScript {

namespace {

std::string doubleQuoted(std::string_view value) {
    std::string quoted = "\"";
    for (char c : value) {
        // These four characters keep a meaning inside double quotes, so a"$b has to become a\"\$b;
        // other characters pass unchanged.
        if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}


} // namespace

std::string text(std::string_view searchPath, std::string_view command) {
    std::string script = "#!/bin/sh\n";
    script += "export PATH=" + doubleQuoted(searchPath) + "\n";
    script += command;
    script += "\n";
    // exec puts the user's shell in place of the script's own sh, and ":-" falls back to /bin/sh
    // when SHELL is unset or empty.
    script += "exec \"${SHELL:-/bin/sh}\"\n";
    return script;
}

std::string folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : temporary.string();
}

std::string write(const std::string& folder, std::string_view text) {
    for (int attempt = 0;; ++attempt) {
        const std::string path =
            joinedPath(folder, "tessaline-" + UUID::random().string().substr(0, 8) + ".command");
        try {
            // New under a fresh name, never through a link, exactly 0700.
            createFileExclusively(path, text, FileAccess::ownerOnlyExecutable);
            return path;
        } catch (const FileAccessError& error) {
            // Only a name already taken is worth another draw. Attempts run from 0 to 8, so a
            // ninth clash throws like other failures.
            if (error.code() == std::errc::file_exists && attempt < 8) continue;
            throw std::system_error(error.code(), path);
        }
    }
}

} // namespace tessaline::TerminalScript
