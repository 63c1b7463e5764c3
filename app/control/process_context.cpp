/*
 * Reads the process's environment and the user database afresh on each call, with fallbacks so
 * that the home folder and user name always have some value.
 */
#include "control/process_context.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace tessaline::ProcessContext {

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". Entries without a
        // name or without the sign are left out.
        if (equals == std::string_view::npos || equals == 0) continue;
        // The first definition of a name counts, as for getenv.
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return variables;
}

std::string home() {
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string userName() {
    // The database comes before $USER here, the reverse of home().
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    if (const char* value = std::getenv("USER"); value && *value) return value;
    return "user";
}

} // namespace tessaline::ProcessContext
