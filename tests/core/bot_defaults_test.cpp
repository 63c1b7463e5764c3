/*
 * Checks the bot's fixed defaults and the small functions that derive paths, links, versions and
 * project keys from text. Most tests are tables of input and expected result, and unusable input
 * is expected to give an absent value or an empty set. The executable lookup receives its search
 * function as an argument, so no real program is needed.
 */
#include "core/bot_defaults.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(BotDefaults, FixedValues) {
    EXPECT_FALSE(BotDefaults::gitlabHost().empty());
    EXPECT_EQ(BotDefaults::gitlabProjectPath, "loomfield/loomfield");
    EXPECT_EQ(BotDefaults::minimumNodeMajor, 26);
    EXPECT_EQ(BotDefaults::claudeConfigDir("/home/jan"), "/home/jan/.claude-tessa");
    // A trailing slash on the home folder must not be doubled in the result.
    EXPECT_EQ(BotDefaults::codexHome("/home/jan/"), "/home/jan/.codex-tessa");
    EXPECT_TRUE(BotDefaults::claudeInstallCommand().starts_with("curl -fsSL https://"));
    EXPECT_TRUE(BotDefaults::claudeInstallCommand().ends_with(" | bash"));
}

TEST(BotDefaults, ExecutableLooksUpOnlyBareNames) {
    int calls = 0;
    // Counts its calls, so the test can tell a path returned untouched from one that was searched
    // for.
    auto locate = [&](const std::string& name) -> std::optional<std::string> {
        ++calls;
        return name == "node" ? std::optional<std::string>("/usr/bin/node") : std::nullopt;
    };
    EXPECT_EQ(BotDefaults::executable("./bin/node", locate), "./bin/node");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(BotDefaults::executable("node", locate), "/usr/bin/node");
    EXPECT_EQ(BotDefaults::executable("git", locate), std::nullopt);
    // Both bare names were looked up, the missing "git" included; "./bin/node" contains a slash
    // and added no call.
    EXPECT_EQ(calls, 2);
}

TEST(BotDefaults, GitLabTokenPage) {
    EXPECT_EQ(BotDefaults::gitlabTokenPage("git.loomfield.cz"),
              "https://git.loomfield.cz/-/user_settings/personal_access_tokens?name=tessaline&scopes=api");
    // The space makes the host unfit for a URL, so there is no page.
    EXPECT_EQ(BotDefaults::gitlabTokenPage("git loomfield"), std::nullopt);
}

TEST(BotDefaults, DownloadLinkLiesBesideTheFeed) {
    std::string name(BotDefaults::downloadName);
    struct Case {
        const char* feed;
        std::string link;
    } cases[] = {
        {"https://updates.loomfield.cz/tessaline/appcast.xml",
         "https://updates.loomfield.cz/tessaline/" + name},
        {"https://updates.loomfield.cz/tessaline/", "https://updates.loomfield.cz/" + name},
        {"https://updates.loomfield.cz/appcast.xml?channel=beta", "https://updates.loomfield.cz/" + name},
        {"https://updates.loomfield.cz", "https://updates.loomfield.cz/" + name},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BotDefaults::downloadLink(c.feed), c.link) << c.feed;
}

TEST(BotDefaults, PackageVersion) {
    struct Case {
        const char* text;
        std::optional<std::string> version;
    } cases[] = {
        {R"({"name":"tessaline","version":"3.4.1"})", "3.4.1"},
        {R"({"version":3})", std::nullopt},
        {R"({"version":""})", std::nullopt},
        {R"({"name":"x"})", std::nullopt},
        {R"({"version":"1.0")", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BotDefaults::packageVersion(c.text), c.version) << c.text;
}

TEST(DebugOpenProjects, Keys) {
    EXPECT_EQ(DebugOpenProjects::keys(std::nullopt), std::set<std::string>{});
    // Pieces are split at commas and trimmed, and blank ones are dropped.
    EXPECT_EQ(DebugOpenProjects::keys(std::string(",  ,")), std::set<std::string>{});
    EXPECT_EQ(DebugOpenProjects::keys(std::string(" g/app , h/lib\n")),
              (std::set<std::string>{"g/app", "h/lib"}));
    EXPECT_EQ(DebugOpenProjects::variable, "TESSA_APP_DEBUG_OPEN_PROJECTS");
}
