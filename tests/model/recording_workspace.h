// A desktop that opens nothing and remembers what it was asked.
#pragma once

#include "control/workspace.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace tessaline::testing {

// A desktop that opens nothing and remembers what it was asked.
class RecordingWorkspace : public Workspace {
public:
    std::vector<std::string> calls;
    bool succeeds = true;

    QCoro::Task<bool> open(std::string location, std::optional<std::string> application) override {
        calls.push_back("open " + location + (application ? " with " + *application : std::string()));
        co_return succeeds;
    }
    QCoro::Task<bool> reveal(std::string path) override {
        calls.push_back("reveal " + path);
        co_return succeeds;
    }
    QCoro::Task<std::optional<std::string>> applicationFor(std::string path) override {
        calls.push_back("applicationFor " + path);
        co_return std::optional<std::string>("viewer.desktop");
    }
    QCoro::Task<std::optional<std::string>> plainTextApplication() override {
        calls.push_back("plainTextApplication");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::string>> runInTerminal(std::string script) override {
        calls.push_back("runInTerminal " + script);
        co_return std::nullopt;
    }
};

} // namespace tessaline::testing
