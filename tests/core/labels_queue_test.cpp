/*
 * Checks the texts for queued reviews and for the user's own merge requests. Both paths start from
 * a dry-run decision plus two flags, running and finished, and the flags take priority over the
 * decision. Without them the action and reason are translated, and unknown words pass through
 * unchanged. The tests share only a builder, so they can run in any order.
 */
#include "core/labels_queue.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// The optional ownReview is kept apart from reason, because the two labels read different fields
// of the same decision.
DryRunReport::Decision decision(std::string action, std::string reason,
                                std::optional<std::string> ownReview = std::nullopt) {
    DryRunReport::Decision d;
    d.iid = 4;
    d.action = std::move(action);
    d.reason = std::move(reason);
    d.ownReview = std::move(ownReview);
    return d;
}

} // namespace

TEST(LabelsQueue, QueueMarks) {
    EXPECT_EQ(Labels::queueRunning, "běží");
    EXPECT_EQ(Labels::queueFinished, "doběhlo");
    EXPECT_EQ(Labels::queueFinishedHelp,
              "Review tohoto MR doběhlo až po zápisu fronty, takže její rozhodnutí už "
              "neplatí. Nové přinese další tick nebo Obnovit teď.");
    // With both flags set, running wins.
    EXPECT_EQ(Labels::reviewProgress(true, true), "běží");
    EXPECT_EQ(Labels::reviewProgress(false, true), "doběhlo");
    EXPECT_EQ(Labels::reviewProgress(false, false), std::nullopt);
}

TEST(LabelsQueue, OpenMergeRequestState) {
    struct Case {
        const char* action;
        const char* reason;
        bool running;
        bool finished;
        const char* text;
    };
    // "go" and "delta" are shown as complete phrases without their eligible or new-commits reason,
    // and a skip for manual-rereview reads as waiting, not as skipped. The other rows join action
    // and reason with a comma. Each half is translated on its own, so the unknown "Go" stays raw
    // while its reason still becomes "způsobilý".
    const Case cases[] = {
        {"go", "eligible", true, true, "běží"},
        {"skip", "draft", false, true, "doběhlo"},
        {"go", "eligible", false, false, "čeká na review"},
        {"delta", "new-commits-since-my-review", false, false, "čeká na re-review"},
        {"skip", "manual-rereview", false, false, "čeká na ruční re-review"},
        {"wait", "manual-rereview", false, false, "čeká, čeká na ruční re-review"},
        {"skip", "draft", false, false, "přeskočeno, draft"},
        {"wait", "quiet-period", false, false, "čeká, klidová doba"},
        {"error", "boom", false, false, "chyba, boom"},
        {"later", "odd", false, false, "later, odd"},
        {"Go", "eligible", false, false, "Go, způsobilý"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::openMergeRequestState(decision(c.action, c.reason), c.running, c.finished), c.text)
            << c.action << " " << c.reason;
}

TEST(LabelsQueue, OwnReviewAll) {
    struct Case {
        std::int64_t count;
        std::int64_t room;
        const char* text;
    };
    // The hint about room appears only when fewer fit than are waiting, so 3 of 3 has none. The
    // verb follows the room, not the count: 2 and 4 take "vejdou", while 0, 1 and 5 take "vejde".
    const Case cases[] = {
        {3, 3, "Všechny bez aktuálního review (3)"},
        {3, 5, "Všechny bez aktuálního review (3)"},
        {3, 1, "Všechny bez aktuálního review (3), teď se vejde 1"},
        {3, 0, "Všechny bez aktuálního review (3), teď se vejde 0"},
        {6, 2, "Všechny bez aktuálního review (6), teď se vejdou 2"},
        {6, 4, "Všechny bez aktuálního review (6), teď se vejdou 4"},
        {9, 5, "Všechny bez aktuálního review (9), teď se vejde 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::ownReviewAll(c.count, c.room), c.text);
}

TEST(LabelsQueue, OwnReview) {
    struct Case {
        std::optional<std::string> ownReview;
        bool running;
        bool finished;
        std::optional<std::string> text;
    };
    // A missing value gives no label, but an empty string stays an empty label. The word
    // "eligible" reads "bez review" here, unlike in the queue.
    const Case cases[] = {
        {"eligible", true, true, "běží"},
        {std::nullopt, true, false, "běží"},
        {std::nullopt, false, true, "doběhlo"},
        {std::nullopt, false, false, std::nullopt},
        {"eligible", false, false, "bez review"},
        {"new-commits-since-my-review", false, false, "nové commity od mého review"},
        {"already-reviewed", false, false, "už recenzováno"},
        {"two-approvals", false, false, "dva approve"},
        {"Eligible", false, false, "Eligible"},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        // The action and reason stay fixed, so only ownReview and the flags can change the result.
        const OwnMergeRequest request{decision("skip", "own-mr", c.ownReview), c.running, c.finished};
        EXPECT_EQ(Labels::ownReview(request), c.text) << c.ownReview.value_or("none");
    }
}
