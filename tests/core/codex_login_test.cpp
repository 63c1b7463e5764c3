/*
 * Covers CodexLogin from preparing a login to judging how it ended. CodexLogin::plan finds the
 * executable, checks the home folder, creates it if missing and returns the command, arguments and
 * environment, or throws PlanError; CodexLogin::outcome turns a ProcessEnding into finished or
 * failed. The fixture builds a throwaway directory tree with a user home and a codex script, so
 * plan can work on the real file system, while ReadOnlyFileSystem replaces that system where
 * creation has to fail. The user's own .codex folder must be refused as the bot's home, in several
 * spellings.
 */
#include "core/codex_login.h"

#include "core/process_ending.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using CodexLogin::PlanError;

class CodexLoginPlan : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern is a mutable string and
        // root is taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "codex-login-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        userHome = root + "/home/jana";
        // The user's own home has to exist on disk, because the symlink case in Refusals must
        // resolve to it.
        fs::create_directories(userHome + "/.codex");
        fs::create_directories(root + "/bin");
        codex = root + "/bin/codex";
        std::ofstream(codex) << "#!/bin/sh\n";
        // The execute permission separates this file from plainFile, which plan must not accept as
        // a program.
        fs::permissions(codex, fs::perms::owner_all);
        plainFile = root + "/bin/notes.txt";
        std::ofstream(plainFile) << "text\n";
        fs::permissions(plainFile, fs::perms::owner_read | fs::perms::owner_write);
    }

    void TearDown() override { fs::remove_all(root); }

    CodexLogin::Locate locateIn(std::string found) const {
        // found is captured by copy, since the returned function outlives the parameter. Names
        // other than codex are not found.
        return [found](const std::string& name) -> std::optional<std::string> {
            if (name == "codex") return found;
            return std::nullopt;
        };
    }

    // The error thrown by plan(), or nothing.
    std::optional<PlanError> refusal(const std::string& bin, const std::string& home,
                                     const CodexLogin::Locate& locate) const {
        // If plan does not throw, a missing home folder has already been created by the time
        // nullopt is returned.
        try {
            CodexLogin::plan(bin, home, userHome, locate);
        } catch (const PlanError& error) {
            return error;
        }
        return std::nullopt;
    }

    std::string root;
    std::string userHome;
    std::string codex;
    std::string plainFile;
};

TEST_F(CodexLoginPlan, CreatesTheBotsOwnHomeOwnerOnly) {
    const std::string home = userHome + "/.codex-tessa/profiles/main";
    // The blanks, the newline and the final slash are there to be stripped: the plan must hold the
    // bare path, both as home and in CODEX_HOME. Neither .codex-tessa nor profiles exists yet, so
    // plan has three levels to create.
    const auto plan = CodexLogin::plan("codex", "  " + home + "/ \n", userHome, locateIn(codex));
    EXPECT_EQ(plan, (CodexLogin::Plan{codex, {"login"}, {{"CODEX_HOME", home}}, home}));
    struct stat info {};
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask removes the file-type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A parent that plan had to create is closed to other users too, not just the last folder.
    ASSERT_EQ(::stat((userHome + "/.codex-tessa").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An existing folder is used as it is.
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The executable is given as a path here, so no search by name is needed and an empty Locate
    // is enough.
    const auto again = CodexLogin::plan(codex, home, userHome, CodexLogin::Locate());
    EXPECT_EQ(again.home, home);
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST_F(CodexLoginPlan, Refusals) {
    const std::string ownHome = userHome + "/.codex";
    // Comparing path strings would miss this spelling of the user's own home; it is recognised
    // once links are resolved.
    fs::create_directory_symlink(ownHome, root + "/link-to-own");
    // Usable but missing on purpose: the check at the end can then show that a missing executable
    // stops plan before it creates the folder.
    const std::string goodHome = root + "/codex-tessa";
    struct Case {
        std::string bin;
        std::string home;
        CodexLogin::Locate locate;
        PlanError expected;
        std::string description;
    };
    // After trimming, a home must be absolute and not the root: /tmp/.. reduces to / and is
    // refused, and ~ is not expanded. Errors about an unusable home or the user's own keep the
    // path as it was given, blanks and slashes included. In the last row the parent is a regular
    // file, so creation fails with the system's own text.
    const std::vector<Case> cases = {
        {"codex", goodHome, [](const std::string&) { return std::nullopt; }, PlanError::notInstalled("codex"),
         "codex není v PATH, Codex není nainstalovaný"},
        {"codex", goodHome, nullptr, PlanError::notInstalled("codex"), "codex není v PATH, Codex není nainstalovaný"},
        {"codex", goodHome, locateIn(plainFile), PlanError::notInstalled("codex"),
         "codex není v PATH, Codex není nainstalovaný"},
        {plainFile, goodHome, nullptr, PlanError::notInstalled(plainFile),
         plainFile + " není v PATH, Codex není nainstalovaný"},
        {root + "/bin", goodHome, nullptr, PlanError::notInstalled(root + "/bin"),
         root + "/bin není v PATH, Codex není nainstalovaný"},
        // A missing executable is reported before a bad home.
        {"nothing/here", "", nullptr, PlanError::notInstalled("nothing/here"),
         "nothing/here není v PATH, Codex není nainstalovaný"},
        {codex, "", nullptr, PlanError::unusableHome(""), "codex.home „“ není použitelná cesta"},
        {codex, "   ", nullptr, PlanError::unusableHome("   "), "codex.home „   “ není použitelná cesta"},
        {codex, ".codex-tessa", nullptr, PlanError::unusableHome(".codex-tessa"),
         "codex.home „.codex-tessa“ není použitelná cesta"},
        {codex, "~/.codex-tessa", nullptr, PlanError::unusableHome("~/.codex-tessa"),
         "codex.home „~/.codex-tessa“ není použitelná cesta"},
        {codex, " / ", nullptr, PlanError::unusableHome(" / "), "codex.home „ / “ není použitelná cesta"},
        {codex, "/tmp/..", nullptr, PlanError::unusableHome("/tmp/.."), "codex.home „/tmp/..“ není použitelná cesta"},
        {codex, ownHome, nullptr, PlanError::usersOwnCodexHome(ownHome),
         "codex.home „" + ownHome +
             "“ je domov Codexu, který používáš sám; bot má mít vlastní (výchozí ~/.codex-tessa)"},
        {codex, ownHome + "/", nullptr, PlanError::usersOwnCodexHome(ownHome + "/"), ""},
        {codex, userHome + "/./.codex", nullptr, PlanError::usersOwnCodexHome(userHome + "/./.codex"), ""},
        {codex, userHome + "//x/../.codex", nullptr, PlanError::usersOwnCodexHome(userHome + "//x/../.codex"), ""},
        {codex, root + "/link-to-own", nullptr, PlanError::usersOwnCodexHome(root + "/link-to-own"), ""},
        {codex, plainFile + "/codex", nullptr, PlanError::cannotCreateHome(plainFile + "/codex", "Not a directory"),
         plainFile + "/codex nejde vytvořit: Not a directory"},
    };
    for (const Case& c : cases) {
        const auto error = refusal(c.bin, c.home, c.locate);
        ASSERT_TRUE(error.has_value()) << c.bin << " " << c.home;
        EXPECT_EQ(*error, c.expected) << c.bin << " " << c.home << ": " << error->description();
        // An empty description means that the wording is not compared, because an earlier row with
        // the same kind of error has pinned it.
        if (!c.description.empty()) {
            EXPECT_EQ(error->description(), c.description);
        }
    }
    // Nothing was created for the refused homes.
    EXPECT_FALSE(fs::exists(goodHome));
}

// A file system that refuses to create anything, as a read-only parent would.
class ReadOnlyFileSystem final : public CodexLogin::FileSystem {
public:
    // Lets plan get past the executable check without /usr/bin/codex being on the machine.
    bool isExecutableFile(const std::string&) const override { return true; }
    // Reporting the folder as missing leads plan to createFolder, the step under test.
    bool exists(const std::string&) const override { return false; }
    // A returned text means failure and becomes the reason in the error.
    std::optional<std::string> createFolder(const std::string&) const override { return "Permission denied"; }
    std::string resolvingLinks(const std::string& path) const override { return path; }
};

TEST(CodexLogin, CreationFailureCarriesTheSystemsText) {
    try {
        CodexLogin::plan("/usr/bin/codex", "/srv/ro/./codex//", "/home/jana", nullptr, ReadOnlyFileSystem());
        // Reached when plan returns normally; without it the test would then pass with nothing
        // checked.
        ADD_FAILURE();
    } catch (const PlanError& error) {
        EXPECT_EQ(error.kind(), PlanError::Kind::cannotCreateHome);
        // The path in this error is the standardized one: /srv/ro/./codex// has become
        // /srv/ro/codex.
        EXPECT_EQ(error.description(), "/srv/ro/codex nejde vytvořit: Permission denied");
    }
}

TEST(CodexLogin, StandardizedPath) {
    struct Case {
        std::string path;
        std::string standard;
    };
    // A .. removes the name before it and has no effect at the root: /a/b/../../.. drops b, then
    // a, then nothing, leaving /. Names that merely contain dots, such as ... and b.., stay as
    // they are.
    const std::vector<Case> cases = {
        {"/a/b", "/a/b"},       {"/a//b/", "/a/b"},     {"/a/./b/.", "/a/b"}, {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},        {"/a/b/../../..", "/"}, {"//", "/"},          {"/a/.../b", "/a/.../b"},
        {"/a/b..c/", "/a/b..c"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexLogin::standardizedPath(c.path), c.standard) << c.path;
}

TEST(CodexLogin, Outcome) {
    EXPECT_EQ(CodexLogin::outcome(ProcessEnding::exited(0)), CodexLogin::Outcome(CodexLogin::Finished{}));
    // The expected text is built from ending.description() itself, so this loop shows just the
    // prefix and the Failed kind; the literals after it pin the full wording.
    for (const ProcessEnding& ending : {ProcessEnding::exited(1), ProcessEnding::signaled(15),
                                        ProcessEnding::timedOut(600)}) {
        EXPECT_EQ(CodexLogin::outcome(ending),
                  CodexLogin::Outcome(CodexLogin::Failed{"codex login " + ending.description()}));
    }
    EXPECT_EQ(CodexLogin::outcome(ProcessEnding::exited(1)),
              CodexLogin::Outcome(CodexLogin::Failed{"codex login skončil s kódem 1"}));
    // The limit of 600 seconds is worded in minutes: 600 / 60 = 10.
    EXPECT_EQ(CodexLogin::outcome(ProcessEnding::timedOut(600)),
              CodexLogin::Outcome(CodexLogin::Failed{"codex login nedoběhl do 10 min, appka ho ukončila"}));
}

} // namespace
} // namespace tessaline
