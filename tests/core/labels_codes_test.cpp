/*
 * Checks how internal codes become Czech labels. Each lookup translates the codes it knows and
 * gives back an unknown one unchanged, so a new code still shows up as readable text. kind and
 * stage also accept a missing code and have a default for it.
 */
#include "core/labels_codes.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

TEST(LabelsCodes, KnownCodesAndUnknownOnesUnchanged) {
    struct Case {
        // A function pointer lets one table drive all the lookups, which share this signature.
        std::string (*label)(std::string_view);
        const char* code;
        const char* text;
    };
    // Matching is exact: "Eligible" and "needs-attention" come back unchanged because case and
    // underscore matter. The same code can have a different label in each lookup, as "shadow" does
    // for outcome and mode.
    const Case cases[] = {
        {Labels::reason, "eligible", "způsobilý"},
        {Labels::reason, "new-commits-since-my-review", "nové commity od mého review"},
        {Labels::reason, "self-approved", "už schváleno námi"},
        {Labels::reason, "two-reviews", "dvě nezávislá review"},
        {Labels::reason, "manual-rereview", "čeká na ruční re-review"},
        {Labels::reason, "Eligible", "Eligible"},
        {Labels::reason, "merged", "merged"},
        {Labels::action, "go", "k review"},
        {Labels::action, "delta", "delta re-review"},
        {Labels::action, "skip", "přeskočeno"},
        {Labels::action, "later", "later"},
        {Labels::outcome, "shadow", "stín (neodesláno)"},
        {Labels::outcome, "needs_attention", "vyžaduje pozornost"},
        {Labels::outcome, "publish_failed", "odeslání selhalo"},
        {Labels::outcome, "needs-attention", "needs-attention"},
        {Labels::limitReason, "five-hour-limit", "5h okno"},
        {Labels::limitReason, "seven-day-limit", "týdenní okno"},
        {Labels::limitReason, "weekly-budget", "týdenní strop bota"},
        {Labels::limitReason, "monthly-budget", "monthly-budget"},
        {Labels::mode, "live", "live: komentář a approve jdou do MR"},
        {Labels::mode, "shadow", "shadow: komentář se jen archivuje"},
        {Labels::mode, "Live", "Live"},
        {Labels::mode, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label(c.code), c.text) << c.code;
}

TEST(LabelsCodes, KindsAndStages) {
    // An absent kind counts as an ordinary review.
    EXPECT_EQ(Labels::kind(std::nullopt), "review");
    EXPECT_EQ(Labels::kind("rereview"), "re-review");
    EXPECT_EQ(Labels::kind("delta"), "delta");
    EXPECT_EQ(Labels::kind(std::optional<std::string>("full")), "full");

    EXPECT_EQ(Labels::stage(std::nullopt), "startuje");
    // The second argument is added in brackets, also after the default text for a missing stage.
    EXPECT_EQ(Labels::stage(std::nullopt, "Sonnet"), "startuje (Sonnet)");
    EXPECT_EQ(Labels::stage("context"), "sestavuje kontext");
    EXPECT_EQ(Labels::stage("pass1"), "pass 1 hledá nálezy");
    EXPECT_EQ(Labels::stage("pass2", "Opus"), "pass 2 ověřuje (Opus)");
    EXPECT_EQ(Labels::stage("delta"), "delta re-review");
    EXPECT_EQ(Labels::stage("publish"), "odesílá komentář");
    EXPECT_EQ(Labels::stage("lint"), "lint");
    // An empty second argument adds no brackets.
    EXPECT_EQ(Labels::stage("lint", ""), "lint");
}

} // namespace
