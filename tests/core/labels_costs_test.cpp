/*
 * Pins the Czech wording of the cost and usage labels by comparing exact strings. The larger tests
 * walk a table of rows in a loop, where SCOPED_TRACE tags a failure with its row, because
 * EXPECT_EQ reports a mismatch and lets the loop go on. Every test builds its own data, so they
 * share no state and may run in any order.
 */
#include "core/labels_costs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tessaline;

namespace {

// Only an exact lowercase family word gets its capital. A leading space, a suffix or a full model
// id leaves the text as it came, so " sonnet" yields two spaces in a row and an empty model leaves
// the title ending in a space.
TEST(LabelsPassCapTitle, BareFamilyWordsStartWithACapital) {
    struct Case {
        std::string_view model;
        std::string expected;
    };
    const Case cases[] = {
        {"sonnet", "Strop průchodu s modelem Sonnet"},
        {"opus", "Strop průchodu s modelem Opus"},
        {"sol", "Strop průchodu s modelem Sol"},
        {"Opus", "Strop průchodu s modelem Opus"},
        {" sonnet", "Strop průchodu s modelem  sonnet"},
        {"sonnet[1m]", "Strop průchodu s modelem sonnet[1m]"},
        {"claude-opus-4-1", "Strop průchodu s modelem claude-opus-4-1"},
        {"gpt-5-codex", "Strop průchodu s modelem gpt-5-codex"},
        {"", "Strop průchodu s modelem "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(Labels::passCapTitle(c.model), c.expected);
    }
}

TEST(LabelsModelDeltaHint, Text) {
    EXPECT_EQ(Labels::modelDeltaHint,
              "Re-review po nových commitech. U velké změny se použije model pro závažné nálezy.");
}

TEST(LabelsPassCosts, Table) {
    struct Case {
        std::optional<PassCosts> costs;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "Zatím žádný průchod s tímto modelem."},
        {PassCosts{1, 0.5, 0.5, 0}, "1 průchod, nejdražší 0,50 $, medián 0,50 $, strop nezasáhl"},
        {PassCosts{3, 1.2, 0.8, 2}, "3 průchody, nejdražší 1,20 $, medián 0,80 $, strop zasáhl 2×"},
        {PassCosts{4, 2, 1.005, 1}, "4 průchody, nejdražší 2,00 $, medián 1,00 $, strop zasáhl 1×"},
        {PassCosts{5, 12, 3.456, 0}, "5 průchodů, nejdražší 12,00 $, medián 3,46 $, strop nezasáhl"},
        {PassCosts{1234, 1234.5, 0, 0},
         "1234 průchodů, nejdražší 1\u00a0234,50 $, medián 0,00 $, strop nezasáhl"},
        {PassCosts{0, 0, 0, 0}, "0 průchodů, nejdražší 0,00 $, medián 0,00 $, strop nezasáhl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Labels::passCosts(c.costs), c.expected);
    }
}

TEST(LabelsWeekLine, Table) {
    // The spent amount keeps two decimals, while the limit drops trailing zeros: 40 stays 40 and
    // 40.5 prints 40,5.
    EXPECT_EQ(Labels::weekLine(12.3, 40), "Týden: 12,30 / 40 USD");
    EXPECT_EQ(Labels::weekLine(0, 40.5), "Týden: 0,00 / 40,5 USD");
    EXPECT_EQ(Labels::weekLine(1234.567, 2500.25), "Týden: 1\u00a0234,57 / 2\u00a0500,25 USD");
}

TEST(LabelsReviewSpend, LineAndHelp) {
    const std::string help =
        "). Horní odhad: okna jsou společná pro celý účet, takže zahrnují i práci, která běžela "
        "souběžně s review; čtou se v celých procentech.";
    const std::string opening = "Součet změn oken kolem dávek review od začátku okna (";
    struct Case {
        ReviewSpend spend;
        std::optional<std::string> line;
        std::string windows;
    };
    // WindowSpend holds the percentage, then the job count. A missing window drops out of both
    // texts, while a present one with 0 % or 0 jobs is still shown.
    const Case cases[] = {
        {{WindowSpend{12, 1}, WindowSpend{3, 5}},
         "Z toho review: 5h ~12 %, týden ~3 %",
         "5h 1 job, týden 5 jobů"},
        {{WindowSpend{0, 2}, std::nullopt}, "Z toho review: 5h ~0 %", "5h 2 joby"},
        {{std::nullopt, WindowSpend{40, 0}}, "Z toho review: týden ~40 %", "týden 0 jobů"},
        {{std::nullopt, std::nullopt}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(Labels::reviewSpend(c.spend), c.line);
        EXPECT_EQ(Labels::reviewSpendHelp(c.spend), opening + c.windows + help);
    }
}

TEST(LabelsUsageLabel, TickIsDeclined) {
    EXPECT_EQ(Labels::usageLabel("tick"), "ticku");
    EXPECT_EQ(Labels::usageLabel("review"), "review");
    EXPECT_EQ(Labels::usageLabel("Tick"), "Tick");
    EXPECT_EQ(Labels::usageLabel(""), "");
}

} // namespace
