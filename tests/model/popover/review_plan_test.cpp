// The manual review section: the typed number, the menus' items and help, the
// blocked caption and the outcome tiles.
#include "model/popover/review_plan.h"

#include "core/labels_queue.h"
#include "core/queue_lists_fixture.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// An exclamation mark is dropped wherever it stands, so "4!2" reads as 42, and one leading plus is
// accepted. Spaces and tabs are trimmed at the ends, but a newline, an inner space or a non-ASCII
// digit makes the text invalid. The largest 64-bit value still parses, and one more gives no
// number instead of wrapping round.
TEST(ReviewPlanNumber, ReadsOnlyPositiveWholeNumbers) {
    const struct {
        const char* text;
        std::optional<std::int64_t> iid;
    } cases[] = {
        {"42", 42},         {"!42", 42},     {"  42\t", 42},     {"4!2", 42},       {"+7", 7},
        {"", std::nullopt}, {"#42", std::nullopt}, {"4 2", std::nullopt}, {"42a", std::nullopt},
        {"-5", std::nullopt}, {"0", std::nullopt}, {"!", std::nullopt}, {"+", std::nullopt},
        {"42\n", std::nullopt}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
        {"٤٢", std::nullopt}, {"4٢", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReviewPlan::parseIid(c.text), c.iid) << c.text;
}

// The limit is 60 characters as a reader counts them; a longer title keeps 59 and gets an
// ellipsis. With 58 letters, the family emoji and "bc" there are 61, so the emoji stays whole as
// the 59th. With 59 letters and the emoji there are exactly 60, and nothing is cut although the
// byte length is far greater.
TEST(ReviewPlanMenuItem, CutsTitlesByUserPerceivedCharacters) {
    const std::string sixty(60, 'a');
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, many code points
    const std::string accented = "e\u0301";                                   // e + combining acute
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {
        {sixty, sixty},
        {sixty + "b", std::string(59, 'a') + "…"},
        {std::string(58, 'a') + family + "bc", std::string(58, 'a') + family + "…"},
        {std::string(59, 'a') + family + "b", std::string(59, 'a') + "…"},
        {std::string(59, 'a') + family, std::string(59, 'a') + family},
        {std::string(58, 'a') + accented + "xy", std::string(58, 'a') + accented + "…"},
        {std::string(59, 'a') + accented, std::string(59, 'a') + accented},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReviewMenuItemPlan::cutTitle(c.title), c.shown) << c.title;
}

// Shared inputs for the review section. The gate and the plan are built from the current members
// on each call, so a test sets reviews, chosen, scope or report before calling the helpers.
struct ReviewPlanTest : QueueListsFixture {
    ManualReviews reviews;
    std::optional<StatusReport> statusReport;
    std::optional<std::string> chosen;

    // The default cap of 5 is above the two reviews running in the fixture, so by default no
    // gate-wide limit applies. Tests that need a full gate pass 2.
    ManualStart::Gate gate(bool stopping = false, std::int64_t cap = 5) const {
        return ManualStart::Gate::make(state, reviews, cap, stopping, scope);
    }
    ReviewPlan plan(const ManualStart::Gate& gate, std::string_view typed,
                    const NewestQueue& queue = std::nullopt) const {
        return ReviewPlan::make({gate, queue, runs, statusReport, reviews, typed, chosen});
    }
    // Points at the fixture's own report, so edits made to it before the call are seen by the
    // plan.
    NewestQueue newest() const { return std::make_pair(&report, false); }
};

// The field is left empty on purpose: the block comes from the gate and does not depend on a typed
// number. Both menus are disabled with the same explanation as the caption.
TEST_F(ReviewPlanTest, PendingStopBlocksEverythingEvenWithAnEmptyField) {
    const auto shown = plan(gate(true), "", newest());
    const std::string stopping = "Čeká se na zastavení bota, nové review nejde spustit.";
    EXPECT_EQ(shown.blocked, stopping);
    EXPECT_FALSE(shown.buttonEnabled);
    EXPECT_FALSE(shown.openMenu.enabled);
    EXPECT_EQ(shown.openMenu.help, stopping);
    ASSERT_TRUE(shown.ownMenu);
    EXPECT_FALSE(shown.ownMenu->enabled);
    EXPECT_EQ(shown.ownMenu->help, stopping);
}

TEST_F(ReviewPlanTest, TheFieldNamesTheBlockedMergeRequest) {
    // !42 of the default project runs (state.json).
    chosen = "group/app";
    // The blocker here belongs to one merge request, so the caption names it, and the button's
    // help repeats the caption.
    auto shown = plan(gate(), "42", newest());
    EXPECT_FALSE(shown.buttonEnabled);
    EXPECT_EQ(shown.blocked, scope.isolatedMr(42, "group/app") + " už běží.");
    EXPECT_EQ(shown.buttonHelp, *shown.blocked);

    shown = plan(gate(), "41", newest());
    EXPECT_TRUE(shown.buttonEnabled);
    EXPECT_FALSE(shown.blocked);
    EXPECT_EQ(shown.buttonHelp, "Spustí `review <iid>` na pozadí (shadow nebo live podle režimu projektu); víc "
                                "review může běžet najednou");

    // Text that is not a number disables the button without a caption, because there is no merge
    // request to name and the gate itself has room.
    shown = plan(gate(), "4x", newest());
    EXPECT_FALSE(shown.buttonEnabled);
    EXPECT_FALSE(shown.blocked) << "no number and no gate-wide blocker: no caption";

    // With a cap of 2 the gate is full, so the caption appears even though nothing has been typed.
    shown = plan(gate(false, 2), "", newest());
    EXPECT_EQ(shown.blocked, "Běží 2 z 2 review najednou. Strop mění Nastavení → Bot → Souběh review.");
}

TEST_F(ReviewPlanTest, ProjectPickerOnlyWithSeveralProjects) {
    chosen = "group/lib";
    auto shown = plan(gate(), "5");
    ASSERT_EQ(shown.projects.size(), 3u);
    EXPECT_EQ(shown.projects[0].path, "group/app");
    EXPECT_EQ(shown.project, "group/lib");
    // A stored choice can outlive the project's place in the scope, so the plan checks it against
    // the current list before using it.
    chosen = "gone/project";
    EXPECT_EQ(plan(gate(), "5").project, "group/app") << "a project no longer reviewed falls back to the default";

    // With a single project there is nothing to pick: the list is empty and no project is
    // reported, although chosen still holds the stale path.
    scope = ProjectScope{{"group/app"}, "group/app", {}};
    shown = plan(gate(), "5");
    EXPECT_TRUE(shown.projects.empty());
    EXPECT_EQ(shown.project, std::nullopt);
}

TEST_F(ReviewPlanTest, MenusFromTheNewestQueue) {
    const auto shown = plan(gate(), "", newest());
    // One item for each decision, skipped ones included, unlike the queue tab, where skipped
    // decisions get no row.
    ASSERT_EQ(shown.openMenu.items.size(), report.decisions.size());
    EXPECT_TRUE(shown.openMenu.enabled);
    EXPECT_EQ(shown.openMenu.help, ReviewPlan::openHelp);
    // !42 runs: "běží" and disabled.
    const auto& first = shown.openMenu.items[0];
    EXPECT_EQ(withoutDirectionControls(first.label),
              scope.mr(42, "group/app") + "  Oprava přihlášení přes SSO · jana.novakova · běží");
    EXPECT_FALSE(first.enabled);
    // The title is isolated so a right-to-left title cannot reorder the detail.
    EXPECT_NE(first.label.find("\u2068Oprava"), std::string::npos);

    ASSERT_TRUE(shown.ownMenu);
    ASSERT_TRUE(shown.ownMenu->allLabel);
    // The number in brackets counts own merge requests that still want a review, not the items in
    // the menu.
    EXPECT_EQ(*shown.ownMenu->allLabel, "Všechny bez aktuálního review (2)");
    EXPECT_TRUE(shown.ownMenu->allEnabled);
    EXPECT_EQ(shown.ownMenu->help.rfind("Tvoje MR bot sám nerecenzuje. Odsud spustíš review hned", 0), 0u);
}

// A long list of own merge requests shows its first rows; the item for all
// of them counts every one that wants a review, shown or not.
TEST_F(ReviewPlanTest, TheOwnMenuCountsEveryOwnMergeRequestPastItsRows) {
    report.decisions.clear();
    // Forty more than the row limit, which makes 290 with a limit of 250. The condition i + 10 <
    // own holds for i up to 279, so 280 are eligible and the last ten count as reviewed.
    const std::size_t own = popoverRowLimit + 40;
    for (std::size_t i = 0; i < own; ++i) {
        DryRunReport::Decision decision{"group/lib", std::int64_t(5000 + i), "me", "Moje MR " + std::to_string(i),
                                        "skip", "own-mr", {}, {}};
        // The last ten were reviewed already.
        decision.ownReview = i + 10 < own ? "eligible" : "reviewed";
        report.decisions.push_back(std::move(decision));
    }
    const auto shown = plan(gate(), "", newest());
    ASSERT_TRUE(shown.ownMenu);
    EXPECT_EQ(shown.ownMenu->items.size(), popoverRowLimit);
    EXPECT_EQ(shown.ownMenu->more, moreRowsNote(40));
    // The label also depends on the gate's room, so the full text is compared with the shared
    // label function and the next line checks only the start, with the literal count of 280.
    EXPECT_EQ(shown.ownMenu->allLabel, Labels::ownReviewAll(std::int64_t(own - 10), gate().room()));
    EXPECT_EQ(shown.ownMenu->allLabel->rfind("Všechny bez aktuálního review (280)", 0), 0u);
}

TEST_F(ReviewPlanTest, WithoutQueueTheOpenMenuIsDisabledAndTheOwnMenuAbsent) {
    const auto shown = plan(gate(), "");
    EXPECT_FALSE(shown.openMenu.enabled);
    EXPECT_EQ(shown.openMenu.help, "Fronta zatím nemá žádné otevřené MR; obnov ji tlačítkem Obnovit teď.");
    EXPECT_FALSE(shown.ownMenu);
}

TEST_F(ReviewPlanTest, OneOutcomeTilePerFinishedReviewWithItsLastLines) {
    ManualReview done;
    done.iid = 9;
    done.project = "group/lib";
    for (int i = 0; i < 9; ++i) done.append("line " + std::to_string(i));
    done.summary = "odesláno · APPROVE";
    // No summary is set on this one, which leaves it unfinished and without a tile.
    ManualReview running;
    running.iid = 10;
    reviews.all = {done, running};
    const auto shown = plan(gate(), "");
    ASSERT_EQ(shown.outcomes.size(), 1u);
    EXPECT_EQ(shown.outcomes[0].heading, "Review " + scope.isolatedMr(9, "group/lib") + " skončilo");
    ASSERT_EQ(shown.outcomes[0].lines.size(), 6u);
    EXPECT_EQ(shown.outcomes[0].lines.front(), "line 3");
    EXPECT_EQ(shown.outcomes[0].summary, "odesláno · APPROVE");
}

} // namespace
} // namespace tessaline
