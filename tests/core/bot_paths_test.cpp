/*
 * Checks where the bot's files lie and which names may become part of a path. Folders come from
 * the home folder and two environment variables, and the file paths are built on them. Names from
 * outside, such as agent labels and project keys, give no path when they could leave their folder.
 * The last tests classify paths: which changes call for a reload, which files are bookkeeping and
 * which places hold the app only for a while.
 */
#include "core/bot_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tessaline;

namespace {

// The empty environment keeps the result independent of the variables set on the machine that runs
// the tests.
BotPaths paths() {
    return BotPaths::fromEnvironment("/home/jan", {});
}

} // namespace

TEST(BotPaths, FoldersFromHomeAndEnvironment) {
    BotPaths plain = paths();
    EXPECT_EQ(plain, (BotPaths{"/home/jan", "/home/jan/.config/tessaline", "/home/jan/.local/state/tessaline",
                               "/home/jan/Library/LaunchAgents"}));
    // An empty variable counts as unset. The home folder is stored as given, slash included, yet
    // joins without a double one.
    EXPECT_EQ(BotPaths::fromEnvironment("/home/jan/", {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}),
              (BotPaths{"/home/jan/", "/home/jan/.config/tessaline", "/home/jan/.local/state/tessaline",
                        "/home/jan/Library/LaunchAgents"}));
    // A trailing slash is dropped before joining, and a relative folder is taken as it is.
    BotPaths xdg =
        BotPaths::fromEnvironment("/home/jan", {{"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_STATE_HOME", "rel"}});
    EXPECT_EQ(xdg.configDir, "/cfg/tessaline");
    EXPECT_EQ(xdg.stateDir, "rel/tessaline");
}

TEST(BotPaths, Files) {
    BotPaths p = paths();
    EXPECT_EQ(p.configFile(), "/home/jan/.config/tessaline/config.json");
    EXPECT_EQ(p.claudeTokenFile(), "/home/jan/.config/tessaline/oauth-token");
    EXPECT_EQ(p.logFile(), "/home/jan/.local/state/tessaline/agent.err");
    EXPECT_EQ(p.archiveDir(), "/home/jan/.local/state/tessaline/runs");
    EXPECT_EQ(p.modelsFile(), "/home/jan/.local/state/tessaline/models.json");
    EXPECT_EQ(p.modelsFile(Provider::codex), "/home/jan/.local/state/tessaline/models-codex.json");
    EXPECT_EQ(p.plistFile("cz.jan.tessaline"), "/home/jan/Library/LaunchAgents/cz.jan.tessaline.plist");
    EXPECT_EQ(BotPaths::defaultLabel("jan"), "cz.jan.tessaline");
}

TEST(BotPaths, DefaultLabelIsAlwaysASafeLabel) {
    // Each character other than an ASCII letter, digit, dot, underscore or hyphen becomes one
    // hyphen. It goes by character, not byte: the two accented letters take four bytes, and with
    // the space they give three hyphens.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"jan.novak@corp.example", "cz.jan.novak-corp.example.tessaline"},
        {"Jan_Novak-2", "cz.Jan_Novak-2.tessaline"},
        {"ji\xC5\x99\xC3\xAD k", "cz.ji---k.tessaline"},
        {"a/../b", "cz.a-..-b.tessaline"},
    };
    BotPaths p = paths();
    for (const auto& [user, label] : cases) {
        EXPECT_EQ(BotPaths::defaultLabel(user), label) << user;
        // Ties the two functions together: whatever the user name, the default label must be one
        // that `plistFile` accepts.
        EXPECT_TRUE(p.plistFile(BotPaths::defaultLabel(user)).has_value()) << user;
    }
    // A label the user chose is still refused when it is unsafe.
    EXPECT_FALSE(p.plistFile("cz.jan.novak@corp.example.tessaline").has_value());
}

TEST(BotPaths, LinearKeyFilesStayInsideTheirFolder) {
    BotPaths p = paths();
    EXPECT_EQ(p.linearKeyFile("g/app"), "/home/jan/.config/tessaline/linear-keys/g/app");
    EXPECT_EQ(p.linearKeyFile("git.cz/g/.app"), "/home/jan/.config/tessaline/linear-keys/git.cz/g/.app");
    // Empty, "." and ".." components and a leading slash are refused, even where the path would
    // end up inside the folder, as in "g/./a". A name that merely starts with a dot, such as
    // ".app" above, is allowed.
    for (const char* key :
         {"", "/etc/passwd", "..", "../config.json", "g/../../x", "g/./a", "g//a", "g/", "."})
        EXPECT_EQ(p.linearKeyFile(key), std::nullopt) << key;
}

TEST(BotPaths, AgentLabelsAreRefusedUnlessPlain) {
    BotPaths p = paths();
    // The trailing line feed must be refused too, so the check has to cover the label to its very
    // end.
    for (const char* label : {"", "../evil", "a/b", "cz.jan tessaline", "cz.jan.tessaline\n", "čz"})
        EXPECT_EQ(p.plistFile(label), std::nullopt) << label;
    EXPECT_TRUE(p.plistFile("Cz_jan-1.tessaline"));
}

TEST(BotPaths, NeedsReloadOnlyForStateFolderEntries) {
    BotPaths p = paths();
    const std::string state = p.stateDir;
    struct Case {
        std::string path;
        bool reload;
    } cases[] = {
        {state, true},
        {state + "/", true},
        {state + "/state.json", true},
        {state + "/tick.lock", true},
        {state + "/tick.lock/pid", true},
        {state + "/state.json.tmp", false},
        {state + "/telemetry.json", false},
        {state + "/models-codex.json", false},
        {state + "/instance-id", false},
        {state + "/runs/x.json", false},
        {p.configFile(), false},
        {"/home/jan", false},
        {state + "x/state.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.needsReload(c.path), c.reload) << c.path;
}

TEST(BotPaths, BookkeepingAndTransientLocations) {
    // The folder here is not the state folder, so bookkeeping is told by the file name alone.
    EXPECT_TRUE(BotPaths::isBookkeeping("/x/anything.tmp"));
    EXPECT_TRUE(BotPaths::isBookkeeping("/x/telemetry-cursor.json"));
    EXPECT_FALSE(BotPaths::isBookkeeping("/x/state.json"));
    EXPECT_TRUE(BotPaths::isTransientAppLocation("/Volumes/Tessaline/Tessaline.app"));
    EXPECT_TRUE(BotPaths::isTransientAppLocation("/private/var/folders/x/AppTranslocation/y/Tessaline.app"));
    EXPECT_FALSE(BotPaths::isTransientAppLocation("/usr/share/tessaline"));
}
