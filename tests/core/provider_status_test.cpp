/*
 * Feeds JSON texts to the provider status parser and hands Codex values to the readiness rules,
 * which turn them into a severity, a Czech summary, a hint and, where one is known, a command to
 * run. The parser empties fields of the wrong type instead of failing, so an empty optional means
 * "not known", and the rules treat that differently from false. Shell quoting is checked as well,
 * since paths end up inside the commands shown.
 */
#include "core/provider_status.h"

#include "core/json_value.h"
#include "core/shell_quote.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using Codex = ProviderStatusReport::Codex;
using Severity = CodexReadiness::Severity;

std::string fixture(const std::string& name) { return fixtureText(name); }

TEST(ProviderStatusReport, ReadsTheBotsAnswer) {
    const auto report = ProviderStatusReport::parse(fixture("provider-status.json"));
    EXPECT_EQ(report.claude, (ProviderStatusReport::Claude{true, "2.1.4 (Claude Code)", true, "subscription"}));
    EXPECT_EQ(report.codex,
              (Codex{true, "0.98.0", "/home/jana/.codex-tessa", false, false,
                     "/home/jana/.local/lib/codex/Codex Host/codex-code-mode-host",
                     "Run `codex-code-mode-host --help` once and approve it."}));
    // hostOk is false here, so a command is offered. It is built from hostPath rather than from
    // the backticked text in hostHint, and quoted because a folder name holds a space.
    EXPECT_EQ(report.codex.hostCommand(), "'/home/jana/.local/lib/codex/Codex Host/codex-code-mode-host' --help");
}

TEST(ProviderStatusReport, SectionsAndDefaults) {
    // A claude section that is a string counts as absent, and the codex section alone is enough
    // for a report.
    const auto minimal = ProviderStatusReport::parse(R"({"codex": {"installed": true}, "claude": "yes"})");
    EXPECT_EQ(minimal, (ProviderStatusReport{std::nullopt, Codex{true, {}, {}, {}, {}, {}, {}}}));

    // Values need the exact JSON type: the string "true" and the number 1 both leave installed at
    // false, and other mistyped fields stay empty. Strings that are empty or only white space
    // count as absent too.
    const auto odd = ProviderStatusReport::parse(R"({
        "claude": {"installed": "true", "loggedIn": 1, "version": 2},
        "codex": {"installed": 1, "home": " \t\n", "loggedIn": "false", "hostOk": null, "hostPath": "",
                  "hostHint": "  "}
    })");
    EXPECT_EQ(odd.claude, (ProviderStatusReport::Claude{false, {}, {}, {}}));
    EXPECT_EQ(odd.codex, Codex{});

    // A codex section that is missing or not an object is an error, even when a claude section is
    // there. These texts are valid JSON, so the offset stays 0 instead of pointing at a syntax
    // fault.
    for (const char* text : {R"({"codex": []})", "{}", R"({"codex": "installed"})", "[]", R"({"claude": {}})"}) {
        try {
            ProviderStatusReport::parse(text);
            ADD_FAILURE() << text;
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), "provider status without a codex section") << text;
            EXPECT_EQ(error.offset(), 0u);
        }
    }
    EXPECT_THROW(ProviderStatusReport::parse("{\"codex\": {"), JSONParseError);
}

TEST(ProviderStatusReport, HostCommand) {
    struct Case {
        std::optional<bool> hostOk;
        std::optional<std::string> hostPath;
        std::optional<std::string> hostHint;
        std::optional<std::string> command;
    };
    // The command needs hostOk to be false; unknown and true both give none, even with a path and
    // a hint. A path wins over the hint and gets --help appended. Without a path, the text between
    // the backticks is trimmed and used as it is, so "` codex-host `" gives codex-host, while a
    // lone backtick or blank text gives nothing.
    const std::vector<Case> cases = {
        {false, "/opt/codex/codex-code-mode-host", "Run `x`", "/opt/codex/codex-code-mode-host --help"},
        {false, "/opt/Codex Host/host", std::nullopt, "'/opt/Codex Host/host' --help"},
        {false, std::nullopt, "Spusť `codex-code-mode-host --help` a potvrď.", "codex-code-mode-host --help"},
        {false, std::nullopt, "Spusť ` codex-host ` teď", "codex-host"},
        {false, std::nullopt, "only one ` backtick", std::nullopt},
        {false, std::nullopt, "blank `   ` between", std::nullopt},
        {false, std::nullopt, "no backticks", std::nullopt},
        {false, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "/opt/host", "`x`", std::nullopt},
        {true, "/opt/host", "`x`", std::nullopt},
    };
    for (const Case& c : cases) {
        Codex codex;
        codex.installed = true;
        codex.hostOk = c.hostOk;
        codex.hostPath = c.hostPath;
        codex.hostHint = c.hostHint;
        EXPECT_EQ(codex.hostCommand(), c.command) << c.hostHint.value_or("-");
    }
}

TEST(ShellQuote, QuotesForAPosixShell) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // Plain path characters pass unchanged, while a space, a shell operator, a line break or a
    // non-ASCII letter puts the whole text in single quotes. Empty text becomes '' because it
    // would otherwise vanish as an argument. A single quote cannot stand inside single quotes, so
    // they are closed, an escaped quote is added and they are opened again.
    const std::vector<Case> cases = {
        {"", "''"},
        {"/usr/local/bin/codex-code_mode.host", "/usr/local/bin/codex-code_mode.host"},
        {"a@b%c+d=e:f,g", "a@b%c+d=e:f,g"},
        {"it's", "'it'\\''s'"},
        {"/home/jana/My Files", "'/home/jana/My Files'"},
        {"$(rm -rf ~)", "'$(rm -rf ~)'"},
        {"a;b|c&d`e`", "'a;b|c&d`e`'"},
        {"/home/jana/Stažené", "'/home/jana/Stažené'"},
        {"line\nbreak", "'line\nbreak'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellQuote::quote(c.text), c.quoted) << c.text;
}

// hostPath and hostHint stay empty, so a refused host built here has no command and evaluate uses
// its generic hint.
Codex installedCodex(std::optional<std::string> version, std::optional<bool> loggedIn, std::optional<bool> hostOk,
                     std::optional<std::string> home) {
    Codex codex;
    codex.installed = true;
    codex.version = std::move(version);
    codex.loggedIn = loggedIn;
    codex.hostOk = hostOk;
    codex.home = std::move(home);
    return codex;
}

TEST(CodexReadiness, Evaluate) {
    const std::string home = "/home/jana/.codex-tessa";
    // The command carries CODEX_HOME so that the login lands in the bot's home. This path needs no
    // quoting; the one with a space further down does.
    const std::string tip = " Když se prohlížeč neotevře, spusť v terminálu `CODEX_HOME=/home/jana/.codex-tessa "
                            "codex login`.";
    const std::string loginHint = "Přihlas Codex tlačítkem: otevře prohlížeč, přihlášení se uloží do " + home +
                                  ", ne do ~/.codex." + tip;
    const std::string hostHint = "Spusť jednou v terminálu pomocníka Codexu (`codex-code-mode-host --help`) a potvrď "
                                 "dialog systému. Dokud to neuděláš, recenze na Codexu nepoběží.";
    struct Case {
        std::string name;
        Codex codex;
        bool inUse;
        CodexReadiness expected;
    };
    // A login or host known to be false blocks when Codex is in use and only warns when it is not.
    // An unknown login warns either way, and without a known home its hint speaks of the bot's
    // home in general. A missing version or home is left out of the summary. The fourth expected
    // value is true where the login is false or unknown.
    const std::vector<Case> cases = {
        {"ready", installedCodex("0.98.0", true, true, home), true,
         {Severity::ok, "Codex 0.98.0, přihlášeno, " + home, "", false, std::nullopt}},
        {"unknown login", installedCodex(std::nullopt, std::nullopt, std::nullopt, std::nullopt), true,
         {Severity::warning, "Codex, přihlášení nejde zjistit",
          "Zkus Codex přihlásit tlačítkem; přihlášení se uloží do domova bota, ne do ~/.codex.", true,
          std::nullopt}},
        {"unknown login, not in use", installedCodex(std::nullopt, std::nullopt, std::nullopt, std::nullopt), false,
         {Severity::warning, "Codex, přihlášení nejde zjistit",
          "Zkus Codex přihlásit tlačítkem; přihlášení se uloží do domova bota, ne do ~/.codex.", true,
          std::nullopt}},
        {"logged out, in use", installedCodex("0.98.0", false, true, home), true,
         {Severity::blocked, "Codex 0.98.0, nepřihlášeno, " + home, loginHint, true, std::nullopt}},
        {"logged out, not in use", installedCodex("0.98.0", false, true, home), false,
         {Severity::warning, "Codex 0.98.0, nepřihlášeno, " + home, loginHint, true, std::nullopt}},
        {"host refused, in use", installedCodex("0.98.0", true, false, home), true,
         {Severity::blocked, "Codex 0.98.0, přihlášeno, pomocník příkazů není schválený, " + home, hostHint, false,
          std::nullopt}},
        {"host refused, no home, not in use", installedCodex(std::nullopt, true, false, std::nullopt), false,
         {Severity::warning, "Codex, přihlášeno, pomocník příkazů není schválený", hostHint, false, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexReadiness::evaluate(c.codex, c.inUse), c.expected) << c.name;

    // The bot's own hint and command replace the generic ones.
    Codex withHint = installedCodex("1.0", false, false, "/srv/codex home");
    // Login and host both fail, so the hint joins the two parts, login first. The closing sentence
    // that reviews will not run is still added after the bot's own text.
    withHint.hostHint = "Spusť `codex-code-mode-host --help` a potvrď.";
    const auto readiness = CodexReadiness::evaluate(withHint, true);
    EXPECT_EQ(readiness.severity, Severity::blocked);
    EXPECT_EQ(readiness.hint,
              "Přihlas Codex tlačítkem: otevře prohlížeč, přihlášení se uloží do /srv/codex home, ne do ~/.codex. "
              "Když se prohlížeč neotevře, spusť v terminálu `CODEX_HOME='/srv/codex home' codex login`. "
              "Spusť `codex-code-mode-host --help` a potvrď. Dokud to neuděláš, recenze na Codexu nepoběží.");
    EXPECT_EQ(readiness.hostCommand, "codex-code-mode-host --help");
}

TEST(CodexReadiness, NotInstalled) {
    const Codex missing;
    EXPECT_EQ(CodexReadiness::evaluate(missing, false),
              (CodexReadiness{Severity::notUsed, "není nainstalovaný (nepoužívá se)", std::string(CodexReadiness::installHint),
                              false, std::nullopt}));
    // With installed false, the refused login and host add nothing to the summary or the hint;
    // inUse decides between blocked and notUsed.
    Codex missingButSet = installedCodex("1", false, false, "/x");
    missingButSet.installed = false;
    EXPECT_EQ(CodexReadiness::evaluate(missingButSet, true),
              (CodexReadiness{Severity::blocked, "codex není nainstalovaný; recenze na Codexu nepoběží",
                              std::string(CodexReadiness::installHint), false, std::nullopt}));
}

TEST(CodexReadiness, SettingsWarning) {
    const std::string fix = "Recenze na Codexu nepoběží, oprav to v „Kontrola prostředí…“.";
    struct Case {
        std::optional<Codex> codex;
        std::optional<std::string> warning;
    };
    // A sentence needs a known false. An unknown login stays silent here, though evaluate warns
    // about it, and so does an absent Codex section. With both faults the login comes first and
    // the closing advice appears once.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {Codex{}, "Codex není nainstalovaný. " + fix},
        {installedCodex("1", true, std::nullopt, std::nullopt), std::nullopt},
        {installedCodex("1", std::nullopt, std::nullopt, std::nullopt), std::nullopt},
        {installedCodex("1", true, true, std::nullopt), std::nullopt},
        {installedCodex("1", false, std::nullopt, std::nullopt), "Codex není přihlášený. " + fix},
        {installedCodex("1", std::nullopt, false, std::nullopt),
         "Pomocník příkazů Codexu není schválený v systému. " + fix},
        {installedCodex("1", false, false, std::nullopt),
         "Codex není přihlášený. Pomocník příkazů Codexu není schválený v systému. " + fix},
    };
    for (const Case& c : cases) EXPECT_EQ(CodexReadiness::warning(c.codex), c.warning);
}

} // namespace
} // namespace tessaline

// The default severity is blocked, so a readiness that evaluate did not fill in cannot pass for a
// working Codex.
TEST(CodexReadiness, AnUnevaluatedReadinessIsNotOk) {
    EXPECT_EQ(tessaline::CodexReadiness{}.severity, tessaline::CodexReadiness::Severity::blocked);
}
