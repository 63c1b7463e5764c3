/*
 * Runs CodexLoginRunner against a shell script in place of codex and checks what the child saw and
 * how its ending is reported. SetUp builds the plan, run() hands it over with a base environment
 * and awaits the outcome, and seen() reads the script's notes back from the folder that CODEX_HOME
 * names. TMPDIR points at a temporary folder, so the child's working directory can be predicted.
 */
#include "await.h"
#include "children.h"
#include "control/codex_login_runner.h"
#include "core/process_ending.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tessaline {
namespace {

using testing::await;
using testing::child;

class CodexLoginRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(codexHome.isValid());
        ASSERT_TRUE(temporary.isValid());
        environment.set("TMPDIR", temporary.path().toStdString());
        plan.executable = child("fake_codex.sh");
        plan.arguments = {"login"};
        plan.environment = {{"CODEX_HOME", codexHome.path().toStdString()}};
        plan.home = codexHome.path().toStdString();
    }

    // Gives an empty string when the script has left no file, so that the comparison shows the
    // difference.
    std::string seen() const {
        QFile file(codexHome.filePath("seen.txt"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().toStdString();
    }

    CodexLogin::Outcome run(std::map<std::string, std::string> base, double timeout = 60) {
        return await(CodexLoginRunner::run(plan, std::move(base), timeout));
    }

    QTemporaryDir codexHome;
    QTemporaryDir temporary;
    testing::ScopedEnvironment environment;
    CodexLogin::Plan plan;
};

TEST_F(CodexLoginRunnerTest, ThePlansVariablesWinInTheTemporaryFolderWithNoInput) {
    const auto outcome = run(
        {{"CODEX_HOME", "/home/someone/.codex"}, {"BASE_ONLY", "from the base"}, {"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(outcome, CodexLogin::Outcome(CodexLogin::Finished{}));
    // Symbolic links are resolved, because the expected pwd names the real folder.
    const std::string folder = QDir(temporary.path()).canonicalPath().toStdString();
    EXPECT_EQ(seen(), "args=login\npwd=" + folder + "\nCODEX_HOME=" + codexHome.path().toStdString() +
                          "\nBASE=from the base\nstdin=\n");
}

TEST_F(CodexLoginRunnerTest, AnUnsuccessfulLoginIsFailedWithTheEnding) {
    auto outcome = run({{"PATH", "/usr/bin:/bin"}, {"FAKE_CODEX_STATUS", "1"}});
    EXPECT_EQ(outcome, CodexLogin::Outcome(CodexLogin::Failed{"codex login skončil s kódem 1"}));

    // The limit of one second ends the hanging script. The expected text is built from the same 1,
    // so the two must change together.
    outcome = run({{"PATH", "/usr/bin:/bin"}, {"FAKE_CODEX_STATUS", "hang"}}, 1);
    EXPECT_EQ(outcome, CodexLogin::Outcome(
                           CodexLogin::Failed{"codex login " + ProcessEnding::timedOut(1).description()}));
}

TEST_F(CodexLoginRunnerTest, AMissingProgramCannotBeStarted) {
    plan.executable = "/nonexistent/codex";
    EXPECT_EQ(run({}), CodexLogin::Outcome(CodexLogin::Failed{
                           "codex login nejde spustit: /nonexistent/codex není spustitelný soubor"}));
}

} // namespace
} // namespace tessaline
