/*
 * Checks the texts beside the lists of merge requests that wait for a re-review or for a human.
 * The re-review test varies the day, the calendar and the optional review time; the human-review
 * test changes one item step by step, so each expectation depends on the assignments before it.
 * The last test covers Czech plural forms over a table of counts.
 */
#include "core/labels_review_lists.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

Date utc(int y, unsigned mo, unsigned d, int h, int mi) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi}};
}

const Calendar prague("Europe/Prague");

// Leave detail out to get the case where the label stands in for it in the details text.
DryRunReport::HumanReviewItem::Reason reason(std::string label, std::string detail = "") {
    DryRunReport::HumanReviewItem::Reason r;
    r.label = std::move(label);
    r.detail = std::move(detail);
    return r;
}

} // namespace

TEST(LabelsReviewLists, Rereview) {
    const Date now = utc(2025, 3, 7, 10, 0);
    EXPECT_EQ(Labels::rereviewChanged(utc(2025, 3, 7, 8, 5), now, prague), "commit 9:05");
    // The same clock time three days earlier gains its weekday: 4 March 2025 is a Tuesday, "út".
    // On the day of now the time stands alone.
    EXPECT_EQ(Labels::rereviewChanged(utc(2025, 3, 4, 8, 5), now, prague), "commit út 9:05");

    DryRunReport::Rereview rereview;
    rereview.previousHead = "abc1234def";
    EXPECT_EQ(Labels::rereviewVerdictHelp(rereview, now, prague),
              "Poslední verdikt bota (review commitu abc1234def)");
    // Setting the time adds "z 9:05" before the commit; until then the sentence has only the
    // commit. Without the Prague calendar the same instant reads 8:05.
    rereview.reviewedAt = utc(2025, 3, 7, 8, 5);
    EXPECT_EQ(Labels::rereviewVerdictHelp(rereview, now, prague),
              "Poslední verdikt bota (review z 9:05 commitu abc1234def)");
    EXPECT_EQ(Labels::rereviewVerdictHelp(rereview, now),
              "Poslední verdikt bota (review z 8:05 commitu abc1234def)");

    // Both flags flip between the two calls, and both sentences of the note change with them.
    EXPECT_EQ(Labels::rereviewNote(true, true),
              "Žádné MR nemá od posledního review bota nový commit. Automatické "
              "re-review je zapnuté: bot je zkontroluje sám po klidové době.");
    EXPECT_EQ(Labels::rereviewNote(false, false),
              "MR s novým commitem od posledního review bota. Automatické "
              "re-review je vypnuté: znovu je zkontroluješ odsud.");
}

TEST(LabelsReviewLists, HumanReview) {
    DryRunReport::HumanReviewItem item;
    item.title = "Přidat export";
    // Label A comes twice with different details. The summary lists each label once, "A, B", while
    // the details keep one line per reason, with B's label in place of its empty detail.
    item.reasons = {reason("A", "detail A"), reason("B"), reason("A", "jiný detail")};
    item.approveWithheld = true;
    EXPECT_EQ(Labels::humanReviewSummary(item), "A, B · approve nechán na tobě");
    EXPECT_EQ(Labels::humanReviewDetails(item), "Přidat export\ndetail A\nB\njiný detail");

    item.approveWithheld = false;
    EXPECT_EQ(Labels::humanReviewSummary(item), "A, B");

    // With no reasons left, the " · " separator must go too: the summary is either empty or the
    // approve note alone.
    item.reasons.clear();
    EXPECT_EQ(Labels::humanReviewSummary(item), "");
    item.approveWithheld = true;
    EXPECT_EQ(Labels::humanReviewSummary(item), "approve nechán na tobě");

    item.title.clear();
    // The empty title and the reason with neither label nor detail give no line, so "C" has no
    // line break before it.
    item.reasons = {reason("", ""), reason("C", "")};
    EXPECT_EQ(Labels::humanReviewDetails(item), "C");
}

TEST(LabelsReviewLists, Counts) {
    struct Case {
        std::int64_t count;
        const char* waiting;
        const char* problems;
    };
    // Czech has one form for 1, one for 2 to 4 and one for 0 and from 5 up. The whole number
    // decides, not its last digit: 22 goes with 5, not with 2. The verb "čeká" is the same for 1
    // and 5, so only the problems column tells those two apart.
    const Case cases[] = {
        {0, "0 MR čeká na lidské review", "0 problémů u review"},
        {1, "1 MR čeká na lidské review", "1 problém u review"},
        {2, "2 MR čekají na lidské review", "2 problémy u review"},
        {3, "3 MR čekají na lidské review", "3 problémy u review"},
        {4, "4 MR čekají na lidské review", "4 problémy u review"},
        {5, "5 MR čeká na lidské review", "5 problémů u review"},
        {12, "12 MR čeká na lidské review", "12 problémů u review"},
        {22, "22 MR čeká na lidské review", "22 problémů u review"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Labels::humanReviewWaiting(c.count), c.waiting);
        EXPECT_EQ(Labels::reviewProblems(c.count), c.problems);
    }
}
