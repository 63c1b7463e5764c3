/*
 * Checks how a project's provider and the projects that deviate from the global one are worded,
 * with all input passed as arguments.
 */
#include "core/labels_providers.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(ProviderLabels, ProjectProvider) {
    EXPECT_EQ(Labels::projectProvider(Provider::codex, Provider::claude), "Codex");
    EXPECT_EQ(Labels::projectProvider(std::nullopt, Provider::codex), "podle globálního nastavení (Codex)");
}

// The keys give the order, so zeta precedes alpha although the map sorts them the other way. Keys
// missing from the map or using the global provider are skipped, and if none remain there is no
// sentence.
TEST(ProviderLabels, ProjectsWithOtherProviderFollowTheKeysNotTheMap) {
    std::map<std::string, Provider> providers{
        {"alpha", Provider::codex}, {"beta", Provider::claude}, {"zeta", Provider::codex}};
    EXPECT_EQ(
        Labels::projectsWithOtherProvider({"zeta", "missing", "beta", "alpha"}, providers, Provider::claude),
        "Jiného providera mají: zeta (Codex), alpha (Codex).");
    EXPECT_EQ(Labels::projectsWithOtherProvider({"beta"}, providers, Provider::codex),
              "Jiného providera mají: beta (Claude).");
    EXPECT_EQ(Labels::projectsWithOtherProvider({"beta", "missing"}, providers, Provider::claude),
              std::nullopt);
    EXPECT_EQ(Labels::projectsWithOtherProvider({}, providers, Provider::claude), std::nullopt);
}
