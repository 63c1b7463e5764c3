#include "core/model_family.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tessaline;

namespace {

struct FamilyCase {
    std::string name;
    std::optional<std::string> family;
};

TEST(ModelFamily, OfGivesTheFamilyWord) {
    const FamilyCase cases[] = {
        // Aliases: trimmed (also Unicode spaces and line breaks) and lower-cased.
        FamilyCase{"opus", "opus"}, FamilyCase{"  OPUS\n", "opus"}, FamilyCase{"\u00A0Opus\t", "opus"},
        FamilyCase{"sonnet[1m]", "sonnet"}, FamilyCase{"sol", "sol"},
        // Claude identifiers.
        FamilyCase{"claude-opus-4-1", "opus"}, FamilyCase{"Claude-Sonnet-4-5", "sonnet"},
        FamilyCase{"claude-sonnet-4-5[1m]", "sonnet"}, FamilyCase{"claude-haiku-4-5-20251001", "haiku"},
        // The run after "claude-" must be letters followed by a hyphen.
        FamilyCase{"claude-opus", std::nullopt}, FamilyCase{"claude-3-5-sonnet", std::nullopt},
        FamilyCase{"claude-", std::nullopt}, FamilyCase{"claude-opus_4", std::nullopt},
        // Other providers' names and punctuation.
        FamilyCase{"gpt-5-codex", std::nullopt}, FamilyCase{"o3", std::nullopt},
        // Blank names and bracket suffixes that do not go.
        FamilyCase{"", std::nullopt}, FamilyCase{" \n ", std::nullopt}, FamilyCase{"[1m]", std::nullopt},
        FamilyCase{"opus[1m]]", std::nullopt}, FamilyCase{"sonnet [1m]", std::nullopt},
        FamilyCase{"opus]", std::nullopt},
        // Non-ASCII letters never form a family.
        FamilyCase{"sonnét", std::nullopt}, FamilyCase{"claude-ópus-4", std::nullopt}};
    for (const FamilyCase& c : cases)
        EXPECT_EQ(ModelFamily::of(c.name), c.family) << "name: [" << c.name << "]";
}

TEST(ModelFamily, BudgetKeyFallsBackToTheTrimmedName) {
    EXPECT_EQ(ModelFamily::budgetKey("claude-opus-4-1"), "opus");
    EXPECT_EQ(ModelFamily::budgetKey("gpt-5-codex"), "gpt-5-codex");
    EXPECT_EQ(ModelFamily::budgetKey("  x-1 \n"), "x-1");
    EXPECT_EQ(ModelFamily::budgetKey("Claude-3-5-Sonnet"), "Claude-3-5-Sonnet");
    EXPECT_EQ(ModelFamily::budgetKey(" \t"), "");
}

} // namespace
