// Opening folders, the log, archives, pages and terminal scripts: the
// opener's decisions over a recording workspace, the desktop workspace over
// fake desktop programs on the search path, and the opener over both on a
// session bus without a file manager.
#include "control/path_opener.h"

#include "control/terminal_script.h"
#include "control/workspace.h"

#include "await.h"
#include "children.h"
#include "scoped_environment.h"
#include "session_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using testing::await;

// Returns the bytes unchanged. A file that cannot be opened gives an empty text and no error,
// which calls() below relies on when no fake program has run yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records what the opener asks and answers as told.
class RecordingWorkspace : public Workspace {
public:
    // One text for each request, in the order asked, so a comparison of the whole list also proves
    // that nothing else was asked and that the order is right.
    std::vector<std::string> calls;
    // The defaults describe a desktop where opening and showing work but no application is known;
    // a test changes only the answers it is about.
    bool opens = true;
    bool reveals = true;
    std::optional<std::string> ownApplication;
    std::optional<std::string> textApplication;
    // Empty means that the terminal started; a text is the reason why it did not.
    std::optional<std::string> terminalProblem;

    QCoro::Task<bool> open(std::string location, std::optional<std::string> application) override {
        // The application is added only when one is named, so "open /x" and "open /x with
        // editor.desktop" stay distinct in the record.
        calls.push_back("open " + location + (application ? " with " + *application : ""));
        co_return opens;
    }
    QCoro::Task<bool> reveal(std::string path) override {
        calls.push_back("reveal " + path);
        co_return reveals;
    }
    QCoro::Task<std::optional<std::string>> applicationFor(std::string path) override {
        calls.push_back("applicationFor " + path);
        co_return ownApplication;
    }
    QCoro::Task<std::optional<std::string>> plainTextApplication() override {
        calls.push_back("plainTextApplication");
        co_return textApplication;
    }
    QCoro::Task<std::optional<std::string>> runInTerminal(std::string script) override {
        calls.push_back("terminal " + script);
        co_return terminalProblem;
    }
};

class PathOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty root.
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
    }
    QTemporaryDir dir;
    std::string root;
    // Shared with the opener, so that a test can change the answers and read the calls after the
    // opener is built. It must stay declared before the opener, since members are initialised in
    // the order of their declaration.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    PathOpener opener{workspace};
};

TEST_F(PathOpenerTest, AMissingFolderIsCreatedWithItsParentsAndOpened) {
    // Three levels are missing below root, so creating only the last one would not be enough.
    const std::string folder = root + "/state/tessaline/runs";
    EXPECT_EQ(await(opener.openFolder(folder)), std::nullopt);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(workspace->calls, std::vector<std::string>{"open " + folder});
}

TEST_F(PathOpenerTest, AFileInTheFoldersPlaceIsTheCreationError) {
    const std::string folder = root + "/runs";
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the opener tries to create a folder of the same name.
    std::ofstream(folder) << "x";
    auto text = await(opener.openFolder(folder));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Složku " + folder + " se nepodařilo vytvořit: ")) << *text;
    // The reason after the prefix comes from the system, so the test asks only that there is one,
    // not how it is worded.
    EXPECT_GT(text->size(), ("Složku " + folder + " se nepodařilo vytvořit: ").size());
    EXPECT_TRUE(workspace->calls.empty());
}

TEST_F(PathOpenerTest, AFolderThatDoesNotOpen) {
    workspace->opens = false;
    // The root already exists, so creation cannot be what fails here.
    EXPECT_EQ(await(opener.openFolder(root)), "Složku " + root + " se nepodařilo otevřít.");
}

TEST_F(PathOpenerTest, AMissingLogIsSaidAndNothingIsCreated) {
    const std::string log = root + "/agent.err";
    EXPECT_EQ(await(opener.openLog(log)), "Log " + log + " zatím neexistuje.");
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(workspace->calls.empty());
}

TEST_F(PathOpenerTest, TheLogOpensWithTheRightApplication) {
    const std::string log = root + "/agent.err";
    std::ofstream(log) << "{\"msg\":\"tick\"}\n";
    // The two outcomes when the log itself does not open: the file manager shows it, or that fails
    // as well and the message names the folder too.
    const std::string revealed = "Log " + log + " se nepodařilo otevřít, je ukázaný ve správci souborů.";
    const std::string notShown =
        "Log " + log + " se nepodařilo otevřít a nepodařilo se otevřít ani složku " + root + ".";
    // The workspace's answers, then the message and the exact requests they must lead to. The
    // log's own application is asked for first and the plain-text one only if there is none. With
    // neither, nothing is opened and the log is revealed; a failed open is also followed by a
    // reveal. An own application is not named in the open request, while the plain-text one is.
    struct Case {
        std::optional<std::string> own, text;
        bool opens;
        std::optional<std::string> answer;
        std::vector<std::string> calls;
        // Last and with a default, so the rows in which the file manager works can leave it out.
        bool reveals = true;
    } cases[] = {
        {"viewer.desktop", "editor.desktop", true, std::nullopt, {"applicationFor " + log, "open " + log}},
        {std::nullopt,
         "editor.desktop",
         true,
         std::nullopt,
         {"applicationFor " + log, "plainTextApplication", "open " + log + " with editor.desktop"}},
        {std::nullopt,
         std::nullopt,
         true,
         revealed,
         {"applicationFor " + log, "plainTextApplication", "reveal " + log}},
        {"viewer.desktop",
         std::nullopt,
         false,
         revealed,
         {"applicationFor " + log, "open " + log, "reveal " + log}},
        {std::nullopt,
         "editor.desktop",
         false,
         revealed,
         {"applicationFor " + log, "plainTextApplication", "open " + log + " with editor.desktop",
          "reveal " + log}},
        // The file manager cannot show it either.
        {std::nullopt,
         std::nullopt,
         true,
         notShown,
         {"applicationFor " + log, "plainTextApplication", "reveal " + log},
         false},
        {"viewer.desktop",
         std::nullopt,
         false,
         notShown,
         {"applicationFor " + log, "open " + log, "reveal " + log},
         false},
    };
    for (const Case& c : cases) {
        // One workspace serves all the rows, so the record is cleared and each answer is set
        // again; a value left from the row before would change the path taken.
        workspace->calls.clear();
        workspace->ownApplication = c.own;
        workspace->textApplication = c.text;
        workspace->opens = c.opens;
        workspace->reveals = c.reveals;
        EXPECT_EQ(await(opener.openLog(log)), c.answer);
        EXPECT_EQ(workspace->calls, c.calls);
    }
}

TEST_F(PathOpenerTest, AnArchiveIsOnlyEverRevealed) {
    // Nothing is created at this path: the opener passes it on without checking that it exists.
    const std::string archive = root + "/runs/2026-12-16-42";
    EXPECT_EQ(await(opener.reveal(archive)), std::nullopt);
    EXPECT_EQ(workspace->calls, std::vector<std::string>{"reveal " + archive});
    workspace->reveals = false;
    // The message names the folder that holds the archive, not the archive: for
    // root/runs/2026-12-16-42 it says root/runs.
    EXPECT_EQ(await(opener.reveal(archive)), "Složku " + root + "/runs se nepodařilo otevřít.");
}

TEST_F(PathOpenerTest, OnlyWebAndMailAddressesAreOpened) {
    for (const std::string address :
         {"https://gitlab.com/group/app/-/merge_requests/42", "http://localhost/x", "HTTPS://example.com",
          "mailto:someone@example.com"}) {
        workspace->calls.clear();
        EXPECT_EQ(await(opener.openPage(address)), std::nullopt) << address;
        EXPECT_EQ(workspace->calls, std::vector<std::string>{"open " + address});
    }
    workspace->calls.clear();
    for (const std::string address :
         {"file:///etc/passwd", "javascript:alert(1)", "/etc/passwd", "httpx://a", ""})
        EXPECT_EQ(await(opener.openPage(address)), "Stránku " + address + " se nepodařilo otevřít.")
            << address;
    EXPECT_TRUE(workspace->calls.empty());
    // An allowed address that fails to open gives the same message as one that is turned down;
    // only the recorded calls tell them apart.
    workspace->opens = false;
    EXPECT_EQ(await(opener.openPage("https://a.b")), "Stránku https://a.b se nepodařilo otevřít.");
}

TEST_F(PathOpenerTest, TerminalScriptsAreWrittenPrivatelyAndFailuresReported) {
    testing::ScopedEnvironment environment;
    // The runtime folder is where the script is written, so pointing it at root lets the test find
    // and check the file.
    environment.set("XDG_RUNTIME_DIR", root);
    EXPECT_EQ(await(opener.runInTerminal("/usr/bin:/bin", "claude setup-token")), std::nullopt);
    ASSERT_EQ(workspace->calls.size(), 1u);
    // Part of the file name differs from run to run, so the path is taken from the recorded
    // request by cutting off its "terminal " prefix.
    const std::string script = workspace->calls[0].substr(std::string("terminal ").size());
    EXPECT_EQ(fs::path(script).parent_path().string(), root);
    const std::string name = fs::path(script).filename().string();
    // "tessaline-" is 10 characters and ".command" is 8, so a length of 26 leaves 8 in between
    // that vary.
    EXPECT_TRUE(name.starts_with("tessaline-") && name.ends_with(".command") && name.size() == 26) << name;
    struct stat info {};
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly 0700: the owner may read, write and run it, and nobody else has any access.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The last line replaces the script with a shell, so the terminal stays usable after the
    // command ends; /bin/sh steps in when SHELL is unset or empty.
    EXPECT_EQ(readFile(script), "#!/bin/sh\nexport PATH=\"/usr/bin:/bin\"\nclaude setup-token\n"
                                "exec \"${SHELL:-/bin/sh}\"\n");

    // From here on the script is written but the workspace reports a problem, and its text becomes
    // the end of the opener's message.
    workspace->terminalProblem = "xterm skončil chybou.";
    EXPECT_EQ(await(opener.runInTerminal("/bin", "true")),
              "Otevření terminálu se nepovedlo: xterm skončil chybou.");

    // Now the writing fails. Unlike openFolder, the opener does not create a missing runtime
    // folder; it reports the system's reason after the same opening words.
    environment.set("XDG_RUNTIME_DIR", root + "/missing");
    auto text = await(opener.runInTerminal("/bin", "true"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Otevření terminálu se nepovedlo: No such file or directory");
}

TEST(TerminalScriptTest, CommandsOfSeveralLinesFollowThePathLineUnchanged) {
    // The command is copied as it is, so its quotes, $HOME and backquotes keep their meaning for
    // the shell; only the path is escaped.
    EXPECT_EQ(
        TerminalScript::text("/a b:/c", "echo 1\necho \"$HOME\" `id`"),
        "#!/bin/sh\nexport PATH=\"/a b:/c\"\necho 1\necho \"$HOME\" `id`\nexec \"${SHELL:-/bin/sh}\"\n");
    // Inside double quotes the shell still acts on four characters: the double quote, the
    // backslash, the dollar sign and the backquote. Each gets a backslash, so the path stays plain
    // text and `id` is not run.
    EXPECT_EQ(TerminalScript::text(R"(/x"y\z$HOME`id`)", "true"),
              "#!/bin/sh\nexport PATH=\"/x\\\"y\\\\z\\$HOME\\`id\\`\"\ntrue\nexec \"${SHELL:-/bin/sh}\"\n");
}

TEST(TerminalScriptTest, NeverWritesOverAnExistingFile) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::set<std::string> paths;
    // A set drops duplicates, so 20 entries after 20 writes into one folder mean that no path was
    // handed out twice.
    for (int i = 0; i < 20; ++i)
        paths.insert(TerminalScript::write(folder, "#!/bin/sh\n"));
    EXPECT_EQ(paths.size(), 20u);
    // A folder that is not there is an error, not a silent success.
    EXPECT_THROW(TerminalScript::write(folder + "/missing", "x"), std::system_error);
}

// The desktop workspace over fake desktop programs.
class SystemWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        bin = root + "/bin";
        fs::create_directories(bin);
        log = root + "/desktop.log";
        // The search path holds this folder alone, so a real gio or xterm on the machine is not
        // found and a program exists only once a test installs it.
        environment.set("PATH", bin);
        environment.set("FAKE_DESKTOP_LOG", log);
        environment.set("FAKE_TERMINAL_OUT", root + "/terminal.out");
        // Terminal scripts end by starting $SHELL, so a fixed value keeps the developer's own
        // shell out of the tests.
        environment.set("SHELL", "/bin/sh");
        // Desktop entries are found only under root/share; the second folder is never created, so
        // applications installed on the machine cannot turn up as answers.
        environment.set("XDG_DATA_HOME", root + "/share");
        environment.set("XDG_DATA_DIRS", root + "/no-share");
        // No bus can be reached at this address, so showing a file has to fall back to opening its
        // folder.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaline-bus");
        // Removed in case the surrounding environment sets them; a test that wants a failure or an
        // application sets them itself.
        environment.unset("FAKE_DESKTOP_STATUS");
        environment.unset("FAKE_GIO_TEXT");
        environment.unset("FAKE_GIO_OTHER");
    }

    // Every program is a link to the same script, which records the name it was called by. The bin
    // folder must exist, and a name can be installed only once, since creating a link that already
    // exists throws.
    void install(const std::string& name) {
        fs::create_symlink(testing::child("fake_desktop.sh"), bin + "/" + name);
    }

    // The recorded calls: each the program's name and its arguments.
    std::vector<std::vector<std::string>> calls() {
        std::vector<std::vector<std::string>> all;
        std::istringstream text(readFile(log));
        std::vector<std::string> call;
        for (std::string line; std::getline(text, line);) {
            if (line == "--end--") {
                all.push_back(call);
                call.clear();
            } else {
                call.push_back(line);
            }
        }
        return all;
    }

    QTemporaryDir dir;
    std::string root, bin, log;
    testing::ScopedEnvironment environment;
    SystemWorkspace workspace;
};

TEST_F(SystemWorkspaceTest, FoldersOpenWithGioElseXdgOpen) {
    const std::string folder = root + "/state with space/runs";
    // A local path is handed over as a file URI with its spaces encoded, while a web address below
    // goes through unchanged.
    const std::string uri = "file://" + root + "/state%20with%20space/runs";
    install("xdg-open");
    EXPECT_TRUE(await(workspace.open(folder, std::nullopt)));
    // Installed between two calls on the same workspace: the second one already uses gio, so
    // programs are looked up at each call, and gio wins over the xdg-open that is still there.
    install("gio");
    EXPECT_TRUE(await(workspace.open(folder, std::nullopt)));
    EXPECT_TRUE(await(workspace.open("https://example.com/a?b=c", std::nullopt)));
    EXPECT_EQ(calls(),
              (std::vector<std::vector<std::string>>{
                  {"xdg-open", uri}, {"gio", "open", uri}, {"gio", "open", "https://example.com/a?b=c"}}));
}

TEST_F(SystemWorkspaceTest, ALocationStartingWithADashIsNeverAnOption) {
    // A relative location is resolved against the current folder, which puts a slash in front of
    // the dash and keeps the program from reading it as an option.
    const std::string here = fs::current_path().string();
    install("xdg-open");
    EXPECT_TRUE(await(workspace.open("--help", std::nullopt)));
    install("gio");
    EXPECT_TRUE(await(workspace.open("-x", std::nullopt)));
    // A named application goes through "gio launch", which gets plain paths and no URIs. The entry
    // and the location both start with a dash here, so both must become absolute.
    EXPECT_TRUE(await(workspace.open("--version", std::string("-app.desktop"))));
    const auto all = calls();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (std::vector<std::string>{"xdg-open", "file://" + here + "/--help"}));
    EXPECT_EQ(all[1], (std::vector<std::string>{"gio", "open", "file://" + here + "/-x"}));
    EXPECT_EQ(all[2], (std::vector<std::string>{"gio", "launch", here + "/-app.desktop", here + "/--version"}));
    // Item 0 is the program's name, so the check starts with the first argument.
    for (const auto& call : all)
        for (std::size_t i = 1; i < call.size(); ++i) EXPECT_FALSE(call[i].starts_with('-')) << call[i];
}

TEST_F(SystemWorkspaceTest, AnOpenerThatFailsOrIsMissingIsReported) {
    // The bin folder is still empty, so there is no program to start; further down gio is found
    // but ends with status 2. Both give false.
    EXPECT_FALSE(await(workspace.open(root, std::nullopt)));
    install("gio");
    environment.set("FAKE_DESKTOP_STATUS", "2");
    EXPECT_FALSE(await(workspace.open(root, std::nullopt)));
}

TEST_F(SystemWorkspaceTest, ApplicationsOfAContentTypeComeFromGio) {
    install("gio");
    // This is the log to be opened and hides the fixture's member of the same name; calls() still
    // reads the member, where the fake programs record.
    const std::string log = root + "/agent.err";
    std::ofstream(log) << "{\"msg\":\"tick\"}\n";
    EXPECT_EQ(await(workspace.applicationFor(log)), std::nullopt);
    EXPECT_EQ(await(workspace.plainTextApplication()), std::nullopt);

    // A default whose desktop entry cannot be found is no application.
    environment.set("FAKE_GIO_TEXT", "org.example.Editor.desktop");
    EXPECT_EQ(await(workspace.plainTextApplication()), std::nullopt);

    fs::create_directories(root + "/share/applications");
    std::ofstream(root + "/share/applications/org.example.Editor.desktop") << "[Desktop Entry]\n";
    const std::string entry = root + "/share/applications/org.example.Editor.desktop";
    // The answer is the full path of the entry and not the bare name gio gave, because "gio
    // launch" is passed a file.
    EXPECT_EQ(await(workspace.plainTextApplication()), entry);

    EXPECT_TRUE(await(workspace.open(log, entry)));
    // Only the last call is compared, since the questions about content types above were recorded
    // too.
    EXPECT_EQ(calls().back(), (std::vector<std::string>{"gio", "launch", entry, log}));
}

TEST(GioMimeTest, DefaultThenFirstRegistered) {
    // The name on the default line wins, even though another application is registered.
    EXPECT_EQ(SystemWorkspace::handlerFromGioMime("Default application for “text/plain”: a.desktop\n"
                                                  "Registered applications:\n\tb.desktop\n"),
              "a.desktop");
    // Without a default the first registered entry is taken: b.desktop, neither the later
    // c.desktop nor the recommended d.desktop.
    EXPECT_EQ(SystemWorkspace::handlerFromGioMime("No default applications for “text/plain”\n"
                                                  "Registered applications:\n\tb.desktop\n\tc.desktop\n"
                                                  "Recommended applications:\n\td.desktop\n"),
              "b.desktop");
    // A recommended application is not used even when it is the only one listed.
    EXPECT_EQ(SystemWorkspace::handlerFromGioMime("No default applications for “x/y”\n"
                                                  "No registered applications\nRecommended applications:\n"
                                                  "\td.desktop\n"),
              std::nullopt);
    EXPECT_EQ(SystemWorkspace::handlerFromGioMime(""), std::nullopt);
}

TEST_F(SystemWorkspaceTest, RevealingWithoutAFileManagerOnTheBusOpensTheFolder) {
    install("gio");
    // The path does not exist, and the fallback does not need it: the folder above it is opened,
    // so root/runs/42 leads to root/runs.
    EXPECT_TRUE(await(workspace.reveal(root + "/runs/42")));
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"gio", "open", "file://" + root + "/runs"}}));
}

TEST_F(SystemWorkspaceTest, ATerminalRunsTheScriptAndAPathSurvivesUnexecuted) {
    install("x-terminal-emulator");
    install("xterm");
    environment.set("XDG_RUNTIME_DIR", root);
    const std::string marker = root + "/executed";
    // Spaces, both kinds of quotes, a variable, both forms of command substitution and a
    // backslash. If the shell expanded any of it, the path printed below would differ from this
    // text.
    const std::string odd =
        root + "/a b/'single' \"double\" $HOME `touch " + marker + "` $(touch " + marker + ") \\ end";
    PathOpener opener(std::make_shared<SystemWorkspace>());
    // The command prints the PATH the script has set. printf is built into the usual shells, so it
    // runs although this path leads to no real programs.
    EXPECT_EQ(await(opener.runInTerminal(odd, "printf '%s\\n' \"$PATH\"")), std::nullopt);

    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1u); // the first terminal found, and only that one
    ASSERT_EQ(recorded[0].size(), 3u);
    EXPECT_EQ(recorded[0][0], "x-terminal-emulator");
    EXPECT_EQ(recorded[0][1], "-e");
    // The line feed is printf's own; everything before it is the path, character for character.
    EXPECT_EQ(readFile(root + "/terminal.out"), odd + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SystemWorkspaceTest, TerminalsAreTriedInOrderAndFailuresReported) {
    environment.set("XDG_RUNTIME_DIR", root);
    PathOpener opener(std::make_shared<SystemWorkspace>());
    // With no terminal installed, the message lists the names in the order in which they are
    // tried.
    EXPECT_EQ(await(opener.runInTerminal("/bin", "true")),
              "Otevření terminálu se nepovedlo: nenašel se žádný terminál, který by šel spustit "
              "(x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, xterm).");

    // Both are installed, and konsole is taken because it comes before xterm in that order.
    install("konsole");
    install("xterm");
    EXPECT_EQ(await(opener.runInTerminal("/bin", "true")), std::nullopt);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0][0], "konsole");
    EXPECT_EQ(calls()[0][1], "-e");

    // The status holds for every fake program, and the answer names konsole, the first of the two
    // that are installed.
    environment.set("FAKE_DESKTOP_STATUS", "1");
    EXPECT_EQ(await(opener.runInTerminal("/bin", "true")),
              "Otevření terminálu se nepovedlo: konsole skončil chybou.");
}

// Every opener over the desktop workspace, as the detail and settings windows
// use them: a session bus on which no file manager answers, and desktop
// programs that record their arguments and succeed or fail. Each one ends,
// opens the right location and says what failed in the user's words. (A
// co_await inside a condition or a comparison here made g++ 12 resume a
// garbage coroutine handle as soon as the bus answered.)
class DesktopOpenersTest : public SystemWorkspaceTest {
protected:
    void SetUp() override {
        // The base goes first because it creates the folders and sets a bus address that leads
        // nowhere, which is then replaced below.
        SystemWorkspaceTest::SetUp();
        ASSERT_FALSE(bus.address().empty());
        // Qt opens the session connection once and returns the same one afterwards, so an address
        // set later would have no effect.
        environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address()); // before this process's first bus use
        // The workspace asks this connection for a file manager: it must be the private bus.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        environment.set("XDG_RUNTIME_DIR", root);
        fs::create_directories(root + "/runs/2026-12-16-42");
        std::ofstream(root + "/agent.err") << "{\"msg\":\"tick\"}\n";
        fs::create_directories(root + "/share/applications");
        // The entry the fake gio names in some rows; without this file that name would count as no
        // application.
        std::ofstream(root + "/share/applications/org.example.Editor.desktop") << "[Desktop Entry]\n";
    }

    // The calls that open something: the content-type queries left out.
    std::vector<std::vector<std::string>> openings() {
        std::vector<std::vector<std::string>> found;
        // A question to gio has "mime" as its second item. The size is checked first, since a
        // program called without arguments leaves a single item.
        for (auto& call : calls())
            if (call.size() < 2 || call[1] != "mime") found.push_back(call);
        return found;
    }

    // Built together with the fixture and so before SetUp runs, which needs its address.
    testing::SessionBus bus;
};

TEST_F(DesktopOpenersTest, EveryOpenerEndsOpensTheRightPlaceAndSaysWhatFailed) {
    PathOpener opener(std::make_shared<SystemWorkspace>());
    const std::string runs = root + "/runs", archive = runs + "/2026-12-16-42";
    const std::string agentLog = root + "/agent.err";
    const std::string page = "https://gitlab.com/group/app/-/merge_requests/42";
    const std::string folderUri = "file://" + runs;
    const std::string rootUri = "file://" + root;
    // The same two messages as with the recording workspace. Here no file manager answers, so
    // "shown" means that the folder of the log was opened, and a second failure means that this
    // did not work either.
    const std::string logRevealed = "Log " + agentLog + " se nepodařilo otevřít, je ukázaný ve správci souborů.";
    const std::string logNotShown =
        "Log " + agentLog + " se nepodařilo otevřít a nepodařilo se otevřít ani složku " + root + ".";
    const std::string entry = root + "/share/applications/org.example.Editor.desktop";
    using Calls = std::vector<std::vector<std::string>>;
    // The application gio names: for the log's own type, only for plain text, or none;
    // or `gio mime` fails after naming one for both.
    enum class Handler { none, own, plainText, mimeFails };
    using enum Handler;
    const struct Case {
        std::string what;
        std::vector<std::string> programs; // put on the search path
        // Does not apply to the questions about content types, which have a status of their own,
        // so an opener can fail after an application was found.
        int status;                        // how each opening call ends
        Handler handler;                   // what gio names for the log
        // A function and not a task, so the opener is called only once the loop has set up the
        // row's programs and variables. The lambdas hold references to the names above, which
        // outlive the loop.
        std::function<QCoro::Task<std::optional<std::string>>()> open;
        std::optional<std::string> answer;
        // The opening calls in order. It is empty when no program is installed, and holds two when
        // a failed open is followed by an attempt to open the folder.
        Calls opened;
    } cases[] = {
        {"reveal an archive", {"gio"}, 0, none, [&] { return opener.reveal(archive); }, std::nullopt,
         {{"gio", "open", folderUri}}},
        {"reveal an archive with xdg-open", {"xdg-open"}, 0, none, [&] { return opener.reveal(archive); },
         std::nullopt, {{"xdg-open", folderUri}}},
        {"reveal an archive, the opener fails", {"gio"}, 1, none, [&] { return opener.reveal(archive); },
         "Složku " + runs + " se nepodařilo otevřít.", {{"gio", "open", folderUri}}},
        {"reveal an archive, no opener", {}, 0, none, [&] { return opener.reveal(archive); },
         "Složku " + runs + " se nepodařilo otevřít.", {}},
        {"open the runs folder", {"gio"}, 0, none, [&] { return opener.openFolder(runs); }, std::nullopt,
         {{"gio", "open", folderUri}}},
        {"open the runs folder, the opener fails", {"gio"}, 1, none, [&] { return opener.openFolder(runs); },
         "Složku " + runs + " se nepodařilo otevřít.", {{"gio", "open", folderUri}}},
        {"open the log with its application", {"gio"}, 0, own, [&] { return opener.openLog(agentLog); },
         std::nullopt, {{"gio", "open", "file://" + agentLog}}},
        {"open the log without an application", {"gio"}, 0, none, [&] { return opener.openLog(agentLog); },
         logRevealed, {{"gio", "open", rootUri}}},
        {"open the log with the plain-text application", {"gio"}, 0, plainText,
         [&] { return opener.openLog(agentLog); }, std::nullopt, {{"gio", "launch", entry, agentLog}}},
        {"open the log, gio mime fails", {"gio"}, 0, mimeFails, [&] { return opener.openLog(agentLog); },
         logRevealed, {{"gio", "open", rootUri}}},
        {"open the log, no application, no opener", {}, 0, none, [&] { return opener.openLog(agentLog); },
         logNotShown, {}},
        {"open the log, no application, its folder does not open", {"gio"}, 1, none,
         [&] { return opener.openLog(agentLog); }, logNotShown, {{"gio", "open", rootUri}}},
        {"open the log, no application, its folder does not open with xdg-open", {"xdg-open"}, 1, none,
         [&] { return opener.openLog(agentLog); }, logNotShown, {{"xdg-open", rootUri}}},
        {"open the log, its application and its folder fail", {"gio"}, 1, own,
         [&] { return opener.openLog(agentLog); }, logNotShown,
         {{"gio", "open", "file://" + agentLog}, {"gio", "open", rootUri}}},
        {"open the log, the plain-text application and its folder fail", {"gio"}, 1, plainText,
         [&] { return opener.openLog(agentLog); }, logNotShown,
         {{"gio", "launch", entry, agentLog}, {"gio", "open", rootUri}}},
        {"open a page", {"gio"}, 0, none, [&] { return opener.openPage(page); }, std::nullopt,
         {{"gio", "open", page}}},
        {"open a page, the opener fails", {"xdg-open"}, 1, none, [&] { return opener.openPage(page); },
         "Stránku " + page + " se nepodařilo otevřít.", {{"xdg-open", page}}},
        {"run in a terminal", {"x-terminal-emulator"}, 0, none,
         [&] { return opener.runInTerminal("/usr/bin:/bin", "true"); }, std::nullopt,
         {{"x-terminal-emulator", "-e", "script"}}},
        {"run in a terminal, the terminal fails", {"xterm"}, 1, none,
         [&] { return opener.runInTerminal("/usr/bin:/bin", "true"); },
         "Otevření terminálu se nepovedlo: xterm skončil chybou.", {{"xterm", "-e", "script"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the programs of the row before; without this an extra opener could be found,
        // and installing the same name again would throw.
        fs::remove_all(bin);
        fs::create_directories(bin);
        // A row without programs leaves no log behind, and removing a missing file is no error.
        fs::remove(log); // the recorded calls
        for (const auto& program : c.programs) install(program);
        environment.set("FAKE_DESKTOP_STATUS", std::to_string(c.status));
        // Named for plain text in every row but the "none" ones. In the "own" rows it must stay
        // unused: the log is expected to open without a named application.
        environment.set("FAKE_GIO_TEXT", c.handler != none ? "org.example.Editor.desktop" : "");
        // In the failing row gio names an application for both types but ends with status 1; the
        // expected answer is that of a log without an application, so the output of a failed query
        // must not count.
        const bool ownType = c.handler == own || c.handler == mimeFails;
        environment.set("FAKE_GIO_OTHER", ownType ? "org.example.Editor.desktop" : "");
        environment.set("FAKE_GIO_MIME_STATUS", c.handler == mimeFails ? "1" : "0");
        const std::optional<std::string> answer = await(c.open());
        EXPECT_EQ(answer, c.answer);
        Calls opened = openings();
        // A terminal is given the script written for it.
        for (auto& call : opened)
            if (call.size() == 3 && call[1] == "-e" && fs::path(call[2]).parent_path() == root &&
                call[2].ends_with(".command"))
                call[2] = "script";
        // A call whose script was not a .command file directly in the runtime folder kept its real
        // path and so does not match here.
        EXPECT_EQ(opened, c.opened);
    }
}

} // namespace
} // namespace tessaline
