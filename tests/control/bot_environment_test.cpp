/*
 * Checks how the bot's label, checkout, node, search path and log file are worked out from user
 * settings, a shipped bundle, installed launch agents and built-in defaults, and what environment
 * a child process then gets. Fixture tests first lay out files, variables and settings in a
 * temporary home, then call detect(), which reads that state, and compare the result with expected
 * strings. Order matters because a value set after detect() does not reach the result already
 * returned. The later tests pass the result on to processEnvironment() and a real child process,
 * and the last ones check the settings file's location and text handling on their own.
 */
#include "../core/fixture.h"
#include "await.h"
#include "control/bot_environment.h"
#include "control/process_context.h"
#include "control/subprocess.h"
#include "control/user_defaults.h"
#include "core/launch_agent_plist.h"
#include "scoped_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessaline {
namespace {

using testing::ScopedEnvironment;

// Creates missing parent folders and replaces existing content. A failed ASSERT_TRUE returns from
// this helper only, so the calling test goes on and may report further failures after it. Without
// the executable flag the file has no execute bit, which several tests depend on.
void writeFile(const std::string& path, const std::string& text, bool executable = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// A temporary home with no XDG folders set, its own user-defaults file.
class BotEnvironmentTest : public ::testing::Test {
protected:
    // The home path is made canonical because a temporary folder may be reached through a symbolic
    // link, and the tests compare paths as plain strings. The XDG variables are removed so that
    // the values of whoever runs the tests cannot change the expected defaults.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        home = QDir(folder.path()).canonicalPath().toStdString();
        environment.set("HOME", home);
        environment.unset("XDG_CONFIG_HOME");
        environment.unset("XDG_STATE_HOME");
        settings =
            std::make_unique<QSettings>(QString::fromStdString(home + "/defaults.ini"), QSettings::IniFormat);
    }

    std::string path(const std::string& relative) const { return home + "/" + relative; }

    // An installed agent rendered from the bot's template.
    void installAgent(const std::string& label, const std::string& node, const std::string& repo) {
        // The file name is the label plus ".plist", and labels are later found by file name, so
        // the two must stay in step.
        writeFile(path("Library/LaunchAgents/" + label + ".plist"),
                  LaunchAgentPlist::render(fixtureText("launch_agent/tessaline.plist.example"), label, home,
                                           node, repo));
    }

    // A shipped bot in the temporary home.
    AppBundle makeBundle() {
        // Only node gets the execute bit; the bot's script is accepted without it. The bundle's
        // program is not given here, so no notify program comes from it.
        writeFile(path("prefix/share/tessaline/bot/bin/tessaline"), "#!/usr/bin/env node\n");
        writeFile(path("prefix/node"), "#!/bin/sh\n", true);
        return {path("prefix/share/tessaline/bot"), path("prefix/node")};
    }

    BotEnvironment detect(const AppBundle& bundle = {}) { return BotEnvironment::detect(*settings, bundle); }

    // Members are destroyed in reverse order, so the settings object, which writes pending changes
    // to its file when destroyed, goes before the folder holding that file. Keep the folder first.
    QTemporaryDir folder;
    std::string home;
    ScopedEnvironment environment;
    std::unique_ptr<QSettings> settings;
};

TEST_F(BotEnvironmentTest, WithNothingInstalledEverythingHasItsDefault) {
    // The default search path begins with the home's .local/bin, so this file is found ahead of a
    // node installed on the machine running the test.
    writeFile(path(".local/bin/node"), "#!/bin/sh\n", true);
    const auto detected = detect();
    EXPECT_EQ(detected.paths, BotPaths::fromEnvironment(home, {}));
    EXPECT_EQ(detected.label, BotPaths::defaultLabel(ProcessContext::userName()));
    EXPECT_EQ(detected.plistPath, path("Library/LaunchAgents/" + detected.label + ".plist"));
    EXPECT_EQ(detected.repoPath, path("Work/tessaline"));
    EXPECT_EQ(detected.nodePath, path(".local/bin/node"));
    EXPECT_EQ(detected.searchPath,
              home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(detected.logFile, path(".local/state/tessaline/agent.err"));
}

TEST_F(BotEnvironmentTest, XdgFoldersComeFromTheEnvironment) {
    environment.set("XDG_CONFIG_HOME", path("cfg"));
    environment.set("XDG_STATE_HOME", path("st"));
    const auto detected = detect();
    EXPECT_EQ(detected.paths.configDir, path("cfg/tessaline"));
    EXPECT_EQ(detected.paths.stateDir, path("st/tessaline"));
    EXPECT_EQ(detected.logFile, path("st/tessaline/agent.err"));
}

TEST_F(BotEnvironmentTest, TheInstalledAgentGivesLabelCheckoutNodeSearchPathAndLog) {
    // Agent b is installed before a, so the expected label shows that name order decides, not
    // order of creation.
    installAgent("b.tessaline", "/opt/node-b/bin/node", "/srv/bot-b");
    installAgent("a.tessaline", "/opt/node-a/bin/node", "/srv/bot-a");
    // The name ends in ".bak", so it is not an installed agent.
    writeFile(path("Library/LaunchAgents/c.tessaline.plist.bak"), "x");
    // A setting of blanks only counts as absent, so the label comes from the installed agents.
    settings->setValue("agentLabel", "   ");
    // The agent's log wins over the state folder's.
    environment.set("XDG_STATE_HOME", path("elsewhere"));
    const auto detected = detect();
    EXPECT_EQ(detected.label, "a.tessaline");
    EXPECT_EQ(detected.plistPath, path("Library/LaunchAgents/a.tessaline.plist"));
    EXPECT_EQ(detected.repoPath, "/srv/bot-a");
    EXPECT_EQ(detected.nodePath, "/opt/node-a/bin/node");
    // This differs from the default search path, which also has /opt/homebrew/bin and the sbin
    // folders, so a match proves that the value came from the agent.
    EXPECT_EQ(detected.searchPath, home + "/.local/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(detected.logFile, home + "/.local/state/tessaline/agent.err");
}

TEST_F(BotEnvironmentTest, TheUsersOverridesWinTrimmed) {
    // By name, a.tessaline would come first, so only the override can select mine.tessaline.
    installAgent("a.tessaline", "/opt/node-a/bin/node", "/srv/bot-a");
    installAgent("mine.tessaline", "/opt/node-m/bin/node", "/srv/bot-m");
    settings->setValue("agentLabel", " mine.tessaline ");
    settings->setValue("repoPath", "\t/home/me/bot\n");
    settings->setValue("nodePath", " /home/me/node ");
    // The bundle is complete, yet the repoPath and nodePath settings still win over it.
    const auto detected = detect(makeBundle());
    EXPECT_EQ(detected.label, "mine.tessaline");
    EXPECT_EQ(detected.repoPath, "/home/me/bot");
    EXPECT_EQ(detected.nodePath, "/home/me/node");
    // The agent of that label still decides the search path.
    EXPECT_EQ(detected.searchPath, home + "/.local/bin:/usr/local/bin:/usr/bin:/bin");
}

TEST_F(BotEnvironmentTest, AnOverriddenLabelWithoutAPlistStillCounts) {
    installAgent("a.tessaline", "/opt/node-a/bin/node", "/srv/bot-a");
    // With no plist for this label, the checkout and log fall back to the defaults; /srv/bot-a is
    // not borrowed from the other agent.
    settings->setValue("agentLabel", "other.label");
    const auto detected = detect();
    EXPECT_EQ(detected.label, "other.label");
    EXPECT_EQ(detected.repoPath, path("Work/tessaline"));
    EXPECT_EQ(detected.logFile, path(".local/state/tessaline/agent.err"));
}

TEST_F(BotEnvironmentTest, ALabelThatCannotNameAFileIsNotTaken) {
    // The label becomes part of a file path, and this one would lead out of the LaunchAgents
    // folder.
    settings->setValue("agentLabel", "../../evil");
    // The space rules this name out. It sorts before "good", so it would be picked if it were
    // allowed.
    writeFile(path("Library/LaunchAgents/bad label.tessaline.plist"), "x");
    writeFile(path("Library/LaunchAgents/good.tessaline.plist"), "not a plist");
    const auto detected = detect();
    EXPECT_EQ(detected.label, "good.tessaline");
    EXPECT_EQ(detected.plistPath, path("Library/LaunchAgents/good.tessaline.plist"));
    // An unreadable agent gives no program.
    EXPECT_EQ(detected.repoPath, path("Work/tessaline"));
}

TEST_F(BotEnvironmentTest, TheShippedBotWinsOverTheAgentsCheckoutButNotItsSearchPath) {
    installAgent("a.tessaline", "/opt/node-a/bin/node", "/srv/bot-a");
    const auto bundle = makeBundle();
    const auto detected = detect(bundle);
    EXPECT_EQ(detected.repoPath, *bundle.botDir);
    EXPECT_EQ(detected.nodePath, *bundle.nodePath);
    EXPECT_EQ(detected.searchPath, home + "/.local/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(detected.logFile, home + "/.local/state/tessaline/agent.err");
}

// A shipped bot counts only as a pair: an existing bot folder and an executable node. If either
// fails, both are dropped, so detect() returns the default checkout even though the bot folder
// itself is fine.
TEST_F(BotEnvironmentTest, AnIncompleteShippedBotCountsAsNone) {
    auto bundle = makeBundle();
    EXPECT_TRUE(BotEnvironment::BundledBot::from(bundle));
    EXPECT_FALSE(BotEnvironment::BundledBot::from({bundle.botDir, std::nullopt}));
    EXPECT_FALSE(BotEnvironment::BundledBot::from({std::nullopt, bundle.nodePath}));
    EXPECT_FALSE(BotEnvironment::BundledBot::from({path("nowhere"), bundle.nodePath}));
    writeFile(path("prefix/plain-node"), "#!/bin/sh\n");
    EXPECT_FALSE(BotEnvironment::BundledBot::from({bundle.botDir, path("prefix/plain-node")}));
    const auto detected = detect({bundle.botDir, path("prefix/plain-node")});
    EXPECT_EQ(detected.repoPath, path("Work/tessaline"));
}

TEST_F(BotEnvironmentTest, InstalledLabelsAreSortedByBytes) {
    // Byte order puts "Z" (0x5A) before "a" (0x61), and "ž", whose UTF-8 form starts with 0xC5,
    // after the ASCII letters. "y.plist" is left out because it lacks ".tessaline" before the
    // extension. The files are empty, so the names alone decide.
    for (const char* name : {"b.tessaline.plist", "a.tessaline.plist", "Z.tessaline.plist",
                             "x.tessaline.plist.bak", "y.plist", "ž.tessaline.plist", "c.tessaline.plist~"})
        writeFile(path("agents/") + name, "");
    EXPECT_EQ(BotEnvironment::installedLabels(path("agents")),
              (std::vector<std::string>{"Z.tessaline", "a.tessaline", "b.tessaline", "ž.tessaline"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(BotEnvironment::installedLabels(path("missing")).empty());
}

TEST_F(BotEnvironmentTest, LocateSkipsEmptyPiecesAndNonExecutables) {
    writeFile(path("one/tool"), "#!/bin/sh\n");
    writeFile(path("two/tool"), "#!/bin/sh\n", true);
    // A folder normally carries execute bits too, so testing the permission alone would wrongly
    // accept this one. The search passes the empty pieces, this folder and the plain file in
    // "one", then stops at "two".
    std::filesystem::create_directories(path("three/tool"));
    EXPECT_EQ(
        BotEnvironment::locate("tool", ":" + path("three") + "::" + path("one") + ":" + path("two") + ":"),
        path("two/tool"));
    EXPECT_EQ(BotEnvironment::locate("tool", path("one")), std::nullopt);
    EXPECT_EQ(BotEnvironment::locate("tool", ""), std::nullopt);
    EXPECT_EQ(BotEnvironment::locate("tool", ":::"), std::nullopt);
}

TEST_F(BotEnvironmentTest, ProcessEnvironmentOverridesPathAndHomeKeepsLang) {
    environment.set("PATH", "/app/path");
    environment.set("LANG", "cs_CZ.UTF-8");
    environment.set("TESSA_SOMETHING_OF_THE_APP", "kept");
    const auto detected = detect();
    auto variables = detected.processEnvironment();
    EXPECT_EQ(variables.at("PATH"), detected.searchPath);
    EXPECT_EQ(variables.at("HOME"), home);
    EXPECT_EQ(variables.at("LANG"), "cs_CZ.UTF-8");
    EXPECT_EQ(variables.at("TESSA_SOMETHING_OF_THE_APP"), "kept");

    // Comparing the whole map shows that nothing else was added, dropped or changed, which the
    // single lookups above cannot.
    auto expected = ProcessContext::environment();
    expected["PATH"] = detected.searchPath;
    expected["HOME"] = home;
    EXPECT_EQ(variables, expected);

    // LANG is removed after detect(), so the fallback shows that processEnvironment() reads the
    // current variables when it is called.
    environment.unset("LANG");
    EXPECT_EQ(detected.processEnvironment().at("LANG"), "en_US.UTF-8");

    // Values handed in by the caller are applied last and beat even the detected PATH and HOME.
    variables = detected.processEnvironment(
        {{"PATH", "/x"}, {"HOME", "/y"}, {"LANG", "C"}, {"TESSA_LOG_LEVEL", "warn"}});
    EXPECT_EQ(variables.at("PATH"), "/x");
    EXPECT_EQ(variables.at("HOME"), "/y");
    EXPECT_EQ(variables.at("LANG"), "C");
    EXPECT_EQ(variables.at("TESSA_LOG_LEVEL"), "warn");
}

TEST_F(BotEnvironmentTest, AChildSeesExactlyThatEnvironment) {
    environment.set("LANG", "cs_CZ.UTF-8");
    const auto detected = detect();
    const auto expected = detected.processEnvironment({{"TESSA_LOG_LEVEL", "debug"}});
    // With -0, env ends entries with a null byte instead of a newline, so a value containing
    // newlines stays in one piece.
    const auto result =
        testing::await(Subprocess::run("/usr/bin/env", {"-0"}, expected, std::nullopt, std::nullopt, 60));
    std::map<std::string, std::string> seen;
    std::string_view rest = result.stdout;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const auto entry = rest.substr(0, end);
        // Only the first equals sign separates name from value: "A=b=c" gives "A" and "b=c".
        const auto equals = entry.find('=');
        seen.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
        // Without a closing null byte, end is npos, and npos + 1 wraps to 0; rest would then never
        // shrink and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(BotEnvironmentTest, TheBotIsHandedTheProgramThroughTheInstallsCurrentLink) {
    // A self-contained install running 1.2.0, with 1.1.0 left beside it.
    const std::string root = path("apps/tessaline");
    writeFile(root + "/versions/1.2.0/bin/tessaline", "#!/bin/sh\n", true);
    writeFile(root + "/versions/1.1.0/bin/tessaline", "#!/bin/sh\n", true);
    // The target is relative, so it is resolved from the folder holding the link and leads to
    // versions/1.2.0 under root.
    std::filesystem::create_directory_symlink("versions/1.2.0", root + "/current");
    const std::string current = root + "/current/bin/tessaline";
    const struct {
        std::string executable;
        std::string program;
    } cases[] = {
        {root + "/versions/1.2.0/bin/tessaline", current},
        {current, current},
        // Not the version `current` points at, or no install at all: as it is.
        {root + "/versions/1.1.0/bin/tessaline", root + "/versions/1.1.0/bin/tessaline"},
        {path("build/app/shell/tessaline"), path("build/app/shell/tessaline")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppBundle::programPath(c.executable), c.program) << c.executable;
    // The running program's own, when nothing is handed in.
    EXPECT_EQ(AppBundle::installed().program, QCoreApplication::applicationFilePath().toStdString());

    // Every child is told, over what the application's own environment says.
    environment.set("TESSA_NOTIFY_APP", "/elsewhere/tessaline");
    // Only the program is set, so checkout and node are still found as if there were no bundle.
    AppBundle bundle;
    bundle.program = current;
    const auto detected = detect(bundle);
    EXPECT_EQ(detected.notifyApp, current);
    EXPECT_EQ(detected.processEnvironment().at("TESSA_NOTIFY_APP"), current);
    EXPECT_EQ(detected.processEnvironment({{"TESSA_LOG_LEVEL", "warn"}}).at("TESSA_NOTIFY_APP"), current);
    // Without a program nothing is added.
    EXPECT_EQ(detect().notifyApp, "");
    // The application's own value passes through unchanged here.
    EXPECT_EQ(detect().processEnvironment().at("TESSA_NOTIFY_APP"), "/elsewhere/tessaline");
}

TEST(UserDefaults, LiveInTheApplicationsOwnFolder) {
    EXPECT_EQ(UserDefaults::filePath("/home/jana", {}), "/home/jana/.config/tessaline-app/settings.ini");
    // An empty XDG_CONFIG_HOME is treated like an unset one; otherwise the path would start at the
    // root folder.
    EXPECT_EQ(UserDefaults::filePath("/home/jana", {{"XDG_CONFIG_HOME", ""}}),
              "/home/jana/.config/tessaline-app/settings.ini");
    EXPECT_EQ(UserDefaults::filePath("/home/jana", {{"XDG_CONFIG_HOME", "/cfg"}}),
              "/cfg/tessaline-app/settings.ini");
}

TEST(UserDefaults, BlankTextsCountAsAbsent) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath("d.ini"), QSettings::IniFormat);
    settings.setValue("repoPath", " \t ");
    settings.setValue("nodePath", " /usr/bin/node\n");
    EXPECT_EQ(UserDefaults::text(settings, "repoPath"), std::nullopt);
    EXPECT_EQ(UserDefaults::text(settings, "nodePath"), "/usr/bin/node");
    // This key was never written, and it gives the same result as the blank one.
    EXPECT_EQ(UserDefaults::text(settings, "agentLabel"), std::nullopt);
}

} // namespace
} // namespace tessaline
