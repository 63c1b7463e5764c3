// Sets and unsets variables of this process's environment for one test and
// puts everything back afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>
#include <string>

namespace tessaline::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // Not copyable: a second object holding the same saved values would restore them again when it
    // is destroyed.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            // An empty optional means the variable was not set before, so it is removed rather
            // than left as an empty string.
            if (value)
                qputenv(name.c_str(), QByteArray::fromStdString(*value));
            else
                qunsetenv(name.c_str());
        }
    }

    void set(const std::string& name, const std::string& value) {
        // Saving comes first; after the write the old value would be lost.
        save(name);
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    void unset(const std::string& name) {
        save(name);
        qunsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        // Only the first change records a value: with "a" before the test, set to "b" and then
        // "c", the destructor still restores "a".
        if (saved_.count(name)) return;
        saved_[name] = qEnvironmentVariableIsSet(name.c_str())
                           ? std::optional<std::string>(qgetenv(name.c_str()).toStdString())
                           : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace tessaline::testing
