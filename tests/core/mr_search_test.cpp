#include "core/mr_search.h"

#include "core/bot_state.h"
#include "core/dry_run_report.h"
#include "core/labels_search.h"
#include "core/manual_review.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include "queue_lists_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

using Term = MRSearch::Term;

TEST(MRSearchTerm, OnePiece) {
    struct Case {
        std::string piece;
        std::optional<Term> term;
    };
    const std::vector<Case> cases{
        {"12", Term::word("12")},
        {"!12", Term::number("12")},
        {"#12", Term::number("12")},
        {"!!12", Term::number("12")},
        {"#!12", Term::number("12")},
        {"g/r!12", Term::number("12", "g/r")},
        {"G/R#12", Term::number("12", "g/r")},
        {"!g/r!12", Term::number("12", "g/r")},
        {"g!r#12", Term::number("12", "g!r")},
        {"Příliš!", Term::word("prilis")},
        {"abc!#", Term::word("abc")},
        {"!", std::nullopt},
        {"#", std::nullopt},
        {"!#!", std::nullopt},
        {"a!b", Term::word("a!b")},
        {"x!12a", Term::word("x!12a")},
        {"#12.5", Term::word("#12.5")},
        {"ČEŠTINA", Term::word("cestina")},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", Term::word("ab")},               // full-width "ＡＢ"
        {"\xEF\xBC\x81\xEF\xBC\x91\xEF\xBC\x92", Term::number("12")}, // full-width "！１２"
        // Combining marks alone fold to nothing: no term.
        {"\xCC\x81", std::nullopt},
        {"\xCC\x81\xCC\x88\xCC\xA7", std::nullopt},
        {"\xCC\x81!12", Term::number("12")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Term::from(c.piece), c.term) << c.piece;
}

TEST(MRSearch, SplitsAtEveryKindOfBlank) {
    EXPECT_FALSE(MRSearch("").isActive());
    EXPECT_FALSE(MRSearch(" \t\n ").isActive());
    EXPECT_FALSE(MRSearch("!").isActive());
    EXPECT_FALSE(MRSearch("\xCC\x81").isActive());
    EXPECT_EQ(MRSearch("a \xCC\x81").terms, std::vector<Term>{Term::word("a")});
    EXPECT_EQ(MRSearch(""), MRSearch::none());
    EXPECT_EQ(MRSearch("  Oprava   SSO\t!12\n").terms,
              (std::vector<Term>{Term::word("oprava"), Term::word("sso"), Term::number("12")}));
    // No-break space, ideographic space, line separator.
    EXPECT_EQ(MRSearch("a\xC2\xA0"
                       "b\xE3\x80\x80"
                       "c\xE2\x80\xA8"
                       "d")
                  .terms,
              (std::vector<Term>{Term::word("a"), Term::word("b"), Term::word("c"), Term::word("d")}));
    EXPECT_EQ(MRSearch("# ! x").terms, std::vector<Term>{Term::word("x")});
}

TEST(MRSearch, Texts) {
    EXPECT_EQ(Labels::searchPrompt, "Hledat MR: číslo, název, autor, projekt");
    EXPECT_EQ(Labels::searchNothingHere(true), "Tady hledání nic nenašlo, jinde ano:");
    EXPECT_EQ(Labels::searchNothingHere(false), "Hledání nic nenašlo.");
}

struct MRSearchRows : QueueListsFixture {

    template <class Row>
    std::vector<std::string> found(const std::string& text, const std::vector<Row>& rows,
                                   std::shared_ptr<MRSearch::Memory> memory = nullptr) {
        std::vector<std::string> ids;
        for (const Row& row : MRSearch(text, std::move(memory)).filter(rows, scope)) {
            ids.push_back(MergeRequestKey::string(searchProject(row), searchIid(row).value_or(-1)));
        }
        return ids;
    }
};

TEST_F(MRSearchRows, Decisions) {
    struct Case {
        std::string text;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        // A number with a mark: iid prefixes only, never a title that mentions it.
        {"!12", {"group/lib!12", "github.com/acme/api!120", "group/lib!1234"}},
        {"#12", {"group/lib!12", "github.com/acme/api!120", "group/lib!1234"}},
        // A bare number is a word: iid prefixes and any text that contains it.
        {"12", {"group/lib!12", "github.com/acme/api!120", "group/lib!1234", "group/app!112"}},
        // The project part: the path or the chip ("api · GitHub").
        {"lib!12", {"group/lib!12", "group/lib!1234"}},
        {"api#12", {"github.com/acme/api!120"}},
        {"GITHUB!1", {"github.com/acme/api!120"}},
        // A row without project is of the default project.
        {"app!7", {"7"}},
        {"group/app#4", {"group/app!42", "group/app!43", "group/app!44", "group/app!45", "group/app!46"}},
        // Folding: case, diacritics, width, both ways.
        {"cisteni", {"group/lib!12"}},
        {"ČIŠTĚNÍ", {"group/lib!12"}},
        {"rehor", {"github.com/acme/api!120"}},
        {"\xEF\xBD\x93\xEF\xBD\x93\xEF\xBD\x8F", {"group/app!42"}}, // full-width "ｓｓｏ"
        {"  oprava   SSO ", {"group/app!42"}},
        // Every term must match the same row.
        {"oprava !12", {}},
        {"petr refaktor", {"7", "group/app!44"}},
        {"jana !42", {"group/app!42"}},
        // Project texts count for words.
        {"acme", {"github.com/acme/api!120"}},
        {"nothing-like-this", {}},
    };
    // Each search on its own, then all of them typed into one field (sharing
    // what the searches keep), in order and back again.
    const auto shared = MRSearch::newMemory();
    for (const Case& c : cases)
        EXPECT_EQ(found(c.text, report.decisions), c.ids) << c.text;
    for (const Case& c : cases)
        EXPECT_EQ(found(c.text, report.decisions, shared), c.ids) << c.text;
    for (auto c = cases.rbegin(); c != cases.rend(); ++c)
        EXPECT_EQ(found(c->text, report.decisions, shared), c->ids) << c->text;
    EXPECT_EQ(found("", report.decisions).size(), report.decisions.size());
}

// One field's searches over lists that change between keystrokes: every
// search sees each list as it is now, whatever earlier searches kept.
TEST_F(MRSearchRows, ListsThatChangeBetweenKeystrokes) {
    const auto memory = MRSearch::newMemory();
    std::vector<DryRunReport::Decision> rows = report.decisions;
    const auto ids = [&](const std::string& text) { return found(text, rows, memory); };
    ASSERT_EQ(ids("oprava"), std::vector<std::string>{"group/app!42"});

    // A title, an author, a number and a project changed in place.
    rows[1].title = "Oprava tiskových sestav";
    EXPECT_EQ(ids("oprava"), (std::vector<std::string>{"group/app!42", MergeRequestKey::string(rows[1].project, rows[1].iid)}));
    rows[1].title = "Jiný název";
    EXPECT_EQ(ids("oprava"), std::vector<std::string>{"group/app!42"});
    const auto wasAuthor = rows[0].author;
    rows[0].author = "Oprava Novák";
    rows[0].title = "x";
    EXPECT_EQ(ids("oprava"), std::vector<std::string>{MergeRequestKey::string(rows[0].project, rows[0].iid)});
    rows[0].author = wasAuthor;
    EXPECT_EQ(ids("oprava"), std::vector<std::string>{});
    rows[0].iid = 987654;
    EXPECT_EQ(ids("!98765").size(), 1u);
    rows[0].project = "github.com/acme/api";
    EXPECT_EQ(ids("api!98765"), std::vector<std::string>{"github.com/acme/api!987654"});
    // Rows removed and added.
    rows.erase(rows.begin());
    EXPECT_EQ(ids("!98765"), std::vector<std::string>{});
    rows.push_back(report.decisions.front());
    EXPECT_EQ(ids("oprava"), std::vector<std::string>{"group/app!42"});

    // Two lists of one kind searched in turn keep apart.
    const std::vector<DryRunReport::Decision> others(report.decisions.begin(), report.decisions.begin() + 1);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(found("oprava", others, memory), std::vector<std::string>{"group/app!42"});
        EXPECT_EQ(found("cisteni", others, memory), std::vector<std::string>{});
        EXPECT_EQ(ids("cisteni"), std::vector<std::string>{"group/lib!12"});
    }
}

TEST_F(MRSearchRows, HitsAreTheListsOwnRowsAndCountsAgree) {
    const auto memory = MRSearch::newMemory();
    for (const std::string text : {"", "!1", "app", "oprava", "nothing-like-this"}) {
        const MRSearch search(text, memory);
        const auto hits = search.filter(report.decisions, scope);
        // No row is copied: each hit is a row of the list, in the list's order.
        const DryRunReport::Decision* previous = nullptr;
        for (const auto& row : hits) {
            EXPECT_TRUE(&row >= report.decisions.data() && &row < report.decisions.data() + report.decisions.size());
            EXPECT_TRUE(previous == nullptr || previous < &row);
            previous = &row;
        }
        EXPECT_EQ(search.count(report.decisions, scope), std::int64_t(hits.size())) << text;
        const auto going = [](const DryRunReport::Decision& row) { return row.action != "skip"; };
        EXPECT_EQ(search.count(report.decisions, scope, going),
                  std::count_if(hits.begin(), hits.end(), going)) << text;
        EXPECT_EQ(hits.copied(2).size(), std::min<std::size_t>(2, hits.size()));
    }
}

TEST_F(MRSearchRows, EveryRowType) {
    // Queue errors: title and message; one without iid never matches a number.
    EXPECT_EQ(found("forbidden", report.errors), std::vector<std::string>{"group/broken!-1"});
    EXPECT_EQ(found("!1", report.errors), std::vector<std::string>{"group/lib!12"});
    EXPECT_EQ(found("large", report.errors), std::vector<std::string>{"group/lib!12"});
    EXPECT_EQ(found("broken", report.errors), std::vector<std::string>{"group/broken!-1"});
    // Human-review items.
    EXPECT_EQ(found("migrace", report.humanReview), std::vector<std::string>{"group/app!40"});
    EXPECT_EQ(found("app!4", report.humanReview), (std::vector<std::string>{"group/app!40", "41"}));
    // Jobs: title and author.
    EXPECT_EQ(found("zdenek", state.inProgress), std::vector<std::string>{"group/lib!77"});
    EXPECT_EQ(found("#42", state.inProgress), std::vector<std::string>{"42"});
    // Runs: title, author and ticket.
    EXPECT_EQ(found("abc-12", runs), std::vector<std::string>{"group/app!7"});
    EXPECT_EQ(found("!99", runs), std::vector<std::string>{"99"});
    // Queue rows and re-review candidates search their decision.
    const auto rows = report.entries(state.inProgress, runs, scope);
    EXPECT_EQ(found("úprava", rows), std::vector<std::string>{"group/lib!1234"});
    const ManualStart::Gate gate{state.inProgress, 1, false, scope};
    const auto candidates = report.rereviews(gate, runs);
    EXPECT_EQ(found("dokumentace", candidates), std::vector<std::string>{"group/app!112"});
    EXPECT_EQ(found("!1", candidates),
              (std::vector<std::string>{"group/lib!1234", "group/app!112", "github.com/acme/api!120"}));
}

TEST(MRSearchSingleProject, ChipIsAbsentAndThePathStillCounts) {
    const ProjectScope scope{{"group/app"}, "group/app", {}};
    const DryRunReport::Decision decision{std::nullopt, 5, "a", "t", "go", "eligible", {}, {}};
    EXPECT_TRUE(MRSearch("group/app!5").matches(decision, scope));
    EXPECT_TRUE(MRSearch("app").matches(decision, scope));
    EXPECT_FALSE(MRSearch("lib!5").matches(decision, scope));
    EXPECT_TRUE(MRSearch::none().matches(decision, scope));
}

} // namespace
} // namespace tessaline
