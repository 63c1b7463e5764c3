/*
 * Turns environment variables and the program's path into launch decisions without touching the
 * real environment. DebugOptions::from takes a plain map and gives one value with the debug
 * windows, reviews and detail to open; text it does not accept leaves its option unset. The rules
 * at the end work on path text: whether the program runs from a disk image, and where its tools
 * lie.
 */
#include "shell/launch_options.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(DebugOptions, NothingSetDoesNothing) {
    EXPECT_EQ(DebugOptions::from({}), DebugOptions{});
    // Comparing with a default value covers the options together, and an unrelated variable
    // changes none of them.
    EXPECT_EQ(DebugOptions::from({{"PATH", "/usr/bin"}}), DebugOptions{});
}

TEST(DebugOptions, MenuWindowOnlyForExactlyOne) {
    struct Case {
        const char* value;
        bool opens;
    };
    for (const Case& c : {Case{"1", true}, Case{"01", false}, Case{"true", false}, Case{"", false},
                          Case{" 1", false}, Case{"1 ", false}, Case{"2", false}}) {
        EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_WINDOW", c.value}}).menuWindow, c.opens) << c.value;
    }
}

TEST(DebugOptions, SettingsTakesATabRawValueOnly) {
    for (const char* tab : {"bot", "models", "accounts", "projects", "briefs", "app"}) {
        EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_SETTINGS", tab}}).settingsTab, std::optional<std::string>(tab));
    }
    // No trimming and no change of case: "bot " and "Bot" are both refused though "bot" is a tab.
    for (const char* other : {"", "Bot", "bot ", "general", "1"}) {
        EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_SETTINGS", other}}).settingsTab, std::nullopt) << other;
    }
}

// Set but empty differs from not set: the first gives an empty string, the second no value.
TEST(DebugOptions, PostponedUpdateTakesAnyTextEvenEmpty) {
    EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_POSTPONED_UPDATE", ""}}).postponedUpdate,
              std::optional<std::string>(""));
    EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_POSTPONED_UPDATE", "1.5.0"}}).postponedUpdate,
              std::optional<std::string>("1.5.0"));
    EXPECT_EQ(DebugOptions::from({}).postponedUpdate, std::nullopt);
}

TEST(DebugOptions, DetailTakesAMergeRequestKey) {
    struct Case {
        const char* value;
        std::optional<MergeRequestRef> ref;
    };
    // The last exclamation mark divides the key, so a!b!7 is project a!b and number 7. Without a
    // mark the text is the number and the project stays unset; an empty project or number gives
    // nothing.
    const Case cases[] = {
        {"42", MergeRequestRef{std::nullopt, 42}},
        {"group/app!42", MergeRequestRef{"group/app", 42}},
        {"a!b!7", MergeRequestRef{"a!b", 7}},
        {"!42", std::nullopt},
        {"group/app!", std::nullopt},
        {"x", std::nullopt},
        {" 42", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DebugOptions::from({{"TESSA_APP_DEBUG_DETAIL", c.value}}).detail, c.ref) << c.value;
}

TEST(DebugOptions, ReviewsSkipBlankAndNonNumericParts) {
    // The text is cut at commas and each part trimmed: " 12 " and " 15" give numbers, while the
    // blank parts and x are dropped without spoiling the rest.
    const auto options = DebugOptions::from({{"TESSA_APP_DEBUG_REVIEW", " 12 , ,x, 15,"}});
    EXPECT_EQ(options.reviewIids, (std::vector<std::int64_t>{12, 15}));
    EXPECT_EQ(options.reviewProject, std::nullopt);
    EXPECT_TRUE(DebugOptions::from({{"TESSA_APP_DEBUG_REVIEW", " , x"}}).reviewIids.empty());
    const auto withProject = DebugOptions::from(
        {{"TESSA_APP_DEBUG_REVIEW", "7"}, {"TESSA_APP_DEBUG_REVIEW_PROJECT", " group/app "}});
    EXPECT_EQ(withProject.reviewProject, std::optional<std::string>(" group/app ")) << "used unchanged";
}

TEST(LaunchRules, DiskImageRefusedOnlyFromVolumesOrTranslocation) {
    EXPECT_TRUE(runsFromDiskImage("/Volumes/Tessaline/Tessaline.app/Contents/MacOS/Tessaline"));
    EXPECT_TRUE(runsFromDiskImage("/private/var/folders/x/AppTranslocation/ABC/d/Tessaline.app"));
    EXPECT_FALSE(runsFromDiskImage("/Applications/Tessaline.app/Contents/MacOS/Tessaline"));
    EXPECT_FALSE(runsFromDiskImage("/usr/bin/tessaline"));
    // Volumes counts only at the start of the path, so a home folder of that name is no disk
    // image.
    EXPECT_FALSE(runsFromDiskImage("/home/u/Volumes/tessaline"));
}

TEST(LaunchRules, ShippedToolsLieBesideTheProgram) {
    const auto layout = InstallLayout::besideProgram("/opt/tessaline/bin");
    EXPECT_EQ(layout.botDir, "/opt/tessaline/share/tessaline/bot");
    EXPECT_EQ(layout.launchctl, "/opt/tessaline/libexec/tessaline/tessaline-launchctl");
    // The tools are found from the parent of the program's folder. A trailing slash must not count
    // as a level, or the parent of /usr/bin/ would come out as /usr/bin.
    EXPECT_EQ(InstallLayout::besideProgram("/usr/bin/").botDir, "/usr/share/tessaline/bot");
}

} // namespace
} // namespace tessaline
