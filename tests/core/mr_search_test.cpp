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
    std::vector<std::string> found(const std::string& text, const std::vector<Row>& rows) {
        std::vector<std::string> ids;
        for (const Row& row : MRSearch(text).filter(rows, scope)) {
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
    for (const Case& c : cases)
        EXPECT_EQ(found(c.text, report.decisions), c.ids) << c.text;
    EXPECT_EQ(found("", report.decisions).size(), report.decisions.size());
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
