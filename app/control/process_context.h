// What the application knows about its own process: its environment, the
// current user's home folder and login name.
#pragma once

#include <map>
#include <string>

namespace tessaline::ProcessContext {

// The application's environment as it is now.
std::map<std::string, std::string> environment();

// $HOME when set and not empty, else the home folder of the user database.
std::string home();

// The login name of the effective user, else $USER, else "user".
std::string userName();

} // namespace tessaline::ProcessContext
