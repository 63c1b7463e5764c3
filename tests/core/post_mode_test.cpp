/*
 * Pins the raw strings of the post modes, the summary of which projects depart from the general
 * mode, and the Czech texts around them. PostModeSummary::of takes the general mode and a list of
 * project and mode pairs; text() and tooltip() are then built from the summary it returns.
 */
#include "core/post_mode.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(PostMode, RawValuesRoundTripAndCaseMatters) {
    for (PostMode mode : allPostModes)
        EXPECT_EQ(fromRaw<PostMode>(rawValue(mode)), mode);
    // Matching is by exact spelling, so a capital letter or an empty string gives no mode.
    EXPECT_EQ(fromRaw<PostMode>("Live"), std::nullopt);
    EXPECT_EQ(fromRaw<PostMode>(""), std::nullopt);
}

TEST(PostModeSummary, SummarisesTheModesInUse) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string mode;
        Pairs projects;
        PostModeSummary summary;
        std::string text;
        std::string tooltip;
    };
    // Projects that share the general mode are left out, and the first pair for a project wins:
    // "a" as shadow and then live is listed under a live default but not under a shadow one. With
    // an empty general mode even the unknown "dry" is listed under live. The tooltip takes the
    // singular verb for one project and the plural for more.
    const Case cases[] = {
        {"shadow", {}, {"shadow", std::nullopt, {}}, "shadow", "shadow: komentář se jen archivuje"},
        {"live", {{"a", "live"}}, {"live", std::nullopt, {}}, "live", "live: komentář a approve jdou do MR"},
        {"shadow",
         {{"a", "live"}, {"b", "shadow"}, {"c/d", "live"}},
         {"shadow", "live", {"a", "c/d"}},
         "shadow · 2 live",
         "shadow: komentář se jen archivuje\nV režimu live jedou: a, c/d."},
        {"live",
         {{"a", "shadow"}, {"a", "live"}},
         {"live", "shadow", {"a"}},
         "live · 1 shadow",
         "live: komentář a approve jdou do MR\nV režimu shadow jede: a."},
        {"shadow",
         {{"a", "shadow"}, {"a", "live"}},
         {"shadow", std::nullopt, {}},
         "shadow",
         "shadow: komentář se jen archivuje"},
        {"",
         {{"a", "live"}, {"b", "dry"}},
         {"", "live", {"a", "b"}},
         " · 2 live",
         "\nV režimu live jedou: a, b."},
    };
    for (const Case& c : cases) {
        PostModeSummary summary = PostModeSummary::of(c.mode, c.projects);
        EXPECT_EQ(summary, c.summary);
        EXPECT_EQ(summary.text(), c.text);
        EXPECT_EQ(summary.tooltip(), c.tooltip);
    }
}

TEST(PostModeSummary, ProjectTexts) {
    EXPECT_EQ(Labels::projectPostMode(std::nullopt, "live"), "podle bota (live)");
    EXPECT_EQ(Labels::projectPostMode(PostMode::shadow, "live"), "shadow");
    // An empty list still gives the plural sentence with nothing after the colon, so a caller that
    // wants no sentence has to check first.
    EXPECT_EQ(Labels::projectsInMode("live", {}), "V režimu live jedou: .");
    EXPECT_EQ(
        Labels::projectPostModeHint(),
        "shadow: komentář se jen archivuje; live: komentář a approve jdou do MR. Přepnutí projektu na live "
        "pošle čekající shadow review, jejichž head se od té doby neposunul (napsaná touto verzí bota, "
        "nejvýš "
        "14 dní stará), bez nového review a bez nákladů; starší jen ručně.");
}
