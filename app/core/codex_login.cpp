/*
 * Prepares the run of "codex login" with its own home folder and judges how the process ended.
 * plan() finds the executable, normalizes the configured home, refuses the root folder and the
 * user's own ~/.codex, and only then creates the folder, so a refused configuration leaves the
 * disk unchanged. It reaches the disk through FileSystem, and each refusal is a PlanError that
 * carries a Czech text for the user.
 */
#include "core/codex_login.h"

#include "core/process_ending.h"
#include "core/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::CodexLogin {

namespace {

class SystemFileSystem final : public FileSystem {
public:
    bool isExecutableFile(const std::string& path) const override {
        // The regular-file test is needed because a folder passes X_OK as well when it may be
        // searched.
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    }

    bool exists(const std::string& path) const override {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    std::optional<std::string> createFolder(const std::string& path) const override {
        // Create each missing folder from the top down, owner-only.
        std::size_t at = 1;
        // Starting at 1 skips the leading slash, so no prefix is empty: "/a/b" tries "/a", then
        // "/a/b". Folders that exist already give EEXIST and keep their mode.
        while (at <= path.size()) {
            const std::size_t slash = path.find('/', at);
            const std::string prefix = path.substr(0, slash == std::string::npos ? path.size() : slash);
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                // The process mask may have taken bits away.
                ::chmod(prefix.c_str(), 0700);
            } else if (errno != EEXIST) {
                return std::string(std::strerror(errno));
            }
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        struct stat info {};
        // mkdir also reports EEXIST for a plain file, so the final path is checked to really be a
        // folder.
        if (::stat(path.c_str(), &info) != 0) return std::string(std::strerror(errno));
        if (!S_ISDIR(info.st_mode)) return std::string(std::strerror(ENOTDIR));
        return std::nullopt;
    }

    std::string resolvingLinks(const std::string& path) const override {
        // Resolve the longest existing leading part and keep the rest as written.
        std::string head = path;
        std::string tail;
        // Each failed round moves the last name from head to tail. If /a/link points to /b and
        // holds no x, "/a/link/x/y" ends with head "/a/link" and tail "x/y", which gives "/b/x/y".
        while (!head.empty()) {
            char resolved[PATH_MAX];
            if (::realpath(head.c_str(), resolved)) {
                std::string result = resolved;
                if (!tail.empty()) result += (result == "/" ? "" : "/") + tail;
                return result;
            }
            const std::size_t slash = head.rfind('/');
            if (slash == std::string::npos) break;
            const std::string last = head.substr(slash + 1);
            tail = tail.empty() ? last : last + "/" + tail;
            // Cutting at the first slash must leave "/", not an empty head, so that an absolute
            // path still gets resolved from the root.
            head = slash == 0 ? "/" : head.substr(0, slash);
        }
        return path;
    }
};

} // namespace

PlanError::PlanError(Kind kind, std::string subject, std::string error, const std::string& description)
    : std::runtime_error(description), kind_(kind), subject_(std::move(subject)), error_(std::move(error)) {}

PlanError PlanError::notInstalled(std::string executable) {
    // The text is built before the name is moved into the error; the other factories keep the same
    // order.
    const std::string text = executable + " není v PATH, Codex není nainstalovaný";
    return PlanError(Kind::notInstalled, std::move(executable), {}, text);
}

PlanError PlanError::unusableHome(std::string home) {
    const std::string text = "codex.home „" + home + "“ není použitelná cesta";
    return PlanError(Kind::unusableHome, std::move(home), {}, text);
}

PlanError PlanError::usersOwnCodexHome(std::string home) {
    const std::string text = "codex.home „" + home +
                             "“ je domov Codexu, který používáš sám; bot má mít vlastní (výchozí ~/.codex-tessa)";
    return PlanError(Kind::usersOwnCodexHome, std::move(home), {}, text);
}

PlanError PlanError::cannotCreateHome(std::string home, std::string error) {
    const std::string text = home + " nejde vytvořit: " + error;
    return PlanError(Kind::cannotCreateHome, std::move(home), std::move(error), text);
}

const FileSystem& systemFileSystem() {
    static const SystemFileSystem fileSystem;
    return fileSystem;
}

// Works on the text alone and never looks at the disk, so ".." after a symbolic link just drops
// the link's name. "/a/./b/../c/" becomes "/a/c".
std::string standardizedPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // An absolute path cannot climb above the root, so "/../a" becomes "/a"; a relative
            // one keeps its leading "..", as in "../../a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result.push_back('/');
        result += parts[i];
    }
    // A relative path that cancels out, such as "a/..", becomes "." rather than an empty string.
    return result.empty() ? "." : result;
}

Plan plan(const std::string& bin, const std::string& home, const std::string& userHome, const Locate& locate,
          const FileSystem& fileSystem) {
    std::optional<std::string> executable;
    // A value with a slash is taken as a path and not searched for; a bare name needs locate, and
    // without one it counts as not installed.
    if (bin.find('/') != std::string::npos) {
        executable = bin;
    } else if (locate) {
        executable = locate(bin);
    }
    if (!executable || !fileSystem.isExecutableFile(*executable)) throw PlanError::notInstalled(bin);

    const std::string trimmedHome = trimmed(home);
    // Nothing expands "~", so "~/x" is refused like any other relative path.
    if (trimmedHome.empty() || trimmedHome.front() != '/' || trimmedHome == "/") {
        throw PlanError::unusableHome(home);
    }
    const std::string standardHome = standardizedPath(trimmedHome);
    // "/." and "/a/.." name the root folder as well.
    if (standardHome == "/") throw PlanError::unusableHome(home);
    const std::string usersOwn = standardizedPath(userHome + "/.codex");
    // Equal texts settle it without touching the disk; the resolved comparison catches a link that
    // leads to the user's folder. It works even before the home exists, because resolvingLinks
    // keeps the missing part as written.
    if (standardHome == usersOwn ||
        fileSystem.resolvingLinks(standardHome) == fileSystem.resolvingLinks(usersOwn)) {
        throw PlanError::usersOwnCodexHome(home);
    }

    if (!fileSystem.exists(standardHome)) {
        if (auto error = fileSystem.createFolder(standardHome)) {
            throw PlanError::cannotCreateHome(standardHome, std::move(*error));
        }
    }
    return Plan{*executable, {"login"}, {{"CODEX_HOME", standardHome}}, standardHome};
}

Outcome outcome(const ProcessEnding& ending) {
    if (ending == ProcessEnding::exited(0)) return Finished{};
    return Failed{"codex login " + ending.description()};
}

} // namespace tessaline::CodexLogin
