// Stands in for the application's entry in the tests of the notify command:
// "--notify" as the first argument hands everything after it over, exactly as
// the application does before it creates any window.
#include "control/notifications.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--notify")
        tessaline::Notifications::runCommandLine(std::vector<std::string>(argv + 2, argv + argc));
    return 64;
}
