/*
 * Checks Czech sentences about projects and accounts in full, including the noun forms that change
 * with the count: 1 projekt, 3 or 4 projekty, and 0 or 5 projektů.
 */
#include "core/labels_accounts.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(LabelsAccounts, ProjectsLoaded) {
    // With no accounts the source is the given host, or GitLab when there is none.
    EXPECT_EQ(Labels::projectsLoaded(0, 0, std::nullopt, 30),
              "Načteno 0 projektů z GitLabu; aktivita se počítá za posledních 30 dní.");
    EXPECT_EQ(Labels::projectsLoaded(1, 0, "gitlab.example.com", 7),
              "Načteno 1 projekt z gitlab.example.com; aktivita se počítá za posledních 7 dní.");
    // Once accounts are counted, the host no longer appears.
    EXPECT_EQ(Labels::projectsLoaded(4, 1, "ignored", 30),
              "Načteno 4 projekty z 1 účtu; aktivita se počítá za posledních 30 dní.");
    EXPECT_EQ(Labels::projectsLoaded(5, 2, std::nullopt, 30),
              "Načteno 5 projektů z 2 účtů; aktivita se počítá za posledních 30 dní.");
}

TEST(LabelsAccounts, OtherTexts) {
    EXPECT_EQ(Labels::alternativeAccounts({"gh", "work"}), "Vidí ho i: gh; work.");
    EXPECT_EQ(Labels::projectActivity(30, 2, 5, false),
              "MR za posledních 30 dní: 2 vlastních, 5 jako reviewer");
    // Zero counts are still written out, and the clone note is added at the end.
    EXPECT_EQ(Labels::projectActivity(30, 0, 0, true),
              "MR za posledních 30 dní: 0 vlastních, 0 jako reviewer; je naklonovaný na tomto počítači");
    EXPECT_EQ(Labels::removalWarning({"a/b"}),
              "Účet čte 1 projekt: a/b. Odebráním účtu se z hlídaných odeberou i ony.");
    EXPECT_EQ(Labels::removalWarning({"a", "b", "c"}),
              "Účet čte 3 projekty: a, b, c. Odebráním účtu se z hlídaných odeberou i ony.");
    // All five names are listed, without shortening.
    EXPECT_EQ(Labels::removalWarning({"a", "b", "c", "d", "e"}),
              "Účet čte 5 projektů: a, b, c, d, e. Odebráním účtu se z hlídaných odeberou i ony.");
}
