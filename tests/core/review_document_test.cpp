/*
 * Feeds small JSON texts to ReviewDocument and compares the outcome with documents built by hand.
 * Text goes through read(), which parses it and passes the value to ReviewDocument::from; the
 * block test calls ReviewDocument::blocks directly and the severity test calls Severity::fromCode.
 * The expectations describe a lenient reader: a part of the wrong type is dropped or left at its
 * default while the rest of the document still reads. Only a value that is not an object yields no
 * document.
 */
#include "core/review_document.h"

#include <gtest/gtest.h>

using namespace tessaline;
using Kind = ReviewDocument::Severity::Kind;

namespace {

// The parsed value lives only until this returns, while callers go on reading the document, so the
// result must not refer into it.
std::optional<ReviewDocument> read(std::string_view json) {
    const JSONValue value = JSONValue::parse(json);
    return ReviewDocument::from(&value);
}

} // namespace

// A null pointer stands for a value that is not there, and it ends like the JSON value null: no
// document. An empty object does give one, equal to a default-built ReviewDocument.
TEST(ReviewDocument, OnlyObjectsAreDocuments) {
    EXPECT_EQ(ReviewDocument::from(nullptr), std::nullopt);
    for (const char* json : {"null", "\"x\"", "5", "[]"}) EXPECT_EQ(read(json), std::nullopt) << json;
    const auto empty = read("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ReviewDocument{});
    EXPECT_FALSE(empty->isRereview());
}

TEST(ReviewDocument, ReadsEveryPart) {
    const auto doc = read(R"json({
      "source": "pass2", "headSha": "abc123", "rereviewOf": "",
      "intro": [{"type": "paragraph", "text": "Úvod *důležitý*"}],
      "findings": [
        {"severity": "P1", "title": "Pád", "location": "src/a.ts:10",
         "blocks": [{"type": "code", "language": "ts", "text": "x()"}], "suggestion": "y()"},
        {"title": 5}, {"severity": "p2"}, {"title": "Bez ničeho"}
      ],
      "remaining": [{"severity": "Otázka", "title": "Proč?"}],
      "closed": {"sha": "def", "items": ["hotovo", 3]},
      "nits": ["a", 1, null, [], "b"], "good": "not an array",
      "other": [{"title": "Testy", "blocks": [{"type": "list", "ordered": true, "items": ["x", "y"]}]},
                {"blocks": []}, "x"],
      "verdict": {"recommendation": "HOLD", "text": "Počkat"},
      "text": "celý komentář"
    })json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->source, "pass2");
    EXPECT_EQ(doc->headSha, "abc123");
    // rereviewOf is an empty string here and still marks a re-review, so presence counts, not
    // content. A JSON null does not count, as LenientMembers shows.
    EXPECT_TRUE(doc->isRereview());
    ASSERT_EQ(doc->intro.size(), 1u);
    EXPECT_EQ(doc->intro[0], ReviewDocument::Block(ReviewDocument::Paragraph{"Úvod *důležitý*"}));
    // Four entries go in and two come out: a title of 5 is not a string, and the entry with only a
    // severity has no title.
    ASSERT_EQ(doc->findings.size(), 2u);
    EXPECT_EQ(doc->findings[0].severity, ReviewDocument::Severity::of(Kind::p1));
    EXPECT_EQ(doc->findings[0].location, "src/a.ts:10");
    EXPECT_EQ(doc->findings[0].blocks, (std::vector<ReviewDocument::Block>{ReviewDocument::Code{"ts", "x()"}}));
    EXPECT_EQ(doc->findings[0].suggestion, "y()");
    // A title alone is enough for a finding. The missing severity becomes other("") rather than
    // one of the known kinds.
    const ReviewDocument::Finding bare{ReviewDocument::Severity::other(""), "Bez ničeho", {}, {}, {}};
    EXPECT_EQ(doc->findings[1], bare);
    ASSERT_EQ(doc->remaining.size(), 1u);
    EXPECT_EQ(doc->remaining[0].severity.kind(), Kind::question);
    EXPECT_EQ(doc->closed, (ReviewDocument::Closed{"def", {"hotovo"}}));
    EXPECT_EQ(doc->nits, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(doc->good.empty());
    // The entry without a title and the bare string are both dropped.
    ASSERT_EQ(doc->other.size(), 1u);
    EXPECT_EQ(doc->other[0].title, "Testy");
    EXPECT_EQ(doc->other[0].blocks, (std::vector<ReviewDocument::Block>{ReviewDocument::List{true, {"x", "y"}}}));
    EXPECT_EQ(doc->verdict, (ReviewDocument::Verdict{"HOLD", "Počkat"}));
    EXPECT_EQ(doc->text, "celý komentář");
}

TEST(ReviewDocument, BlocksFollowTheirTypes) {
    const JSONValue blocks = JSONValue::parse(R"json([
      {"type": "paragraph", "text": "a"}, {"type": "quote", "text": "b"}, {"type": "code"},
      {"type": "list", "ordered": "yes"}, {"type": "list", "text": "ignored"},
      {"type": "Code", "text": "c"}, {"text": 1}, "bare"
    ])json");
    using B = ReviewDocument::Block;
    // Eight entries give six blocks. An unknown type with text falls back to a paragraph, and
    // types are matched by exact case, so "Code" does too. An "ordered" that is not a boolean
    // reads as false. The entry whose only member is a numeric text and the bare string vanish.
    const std::vector<B> expected = {ReviewDocument::Paragraph{"a"}, ReviewDocument::Paragraph{"b"},
                                     ReviewDocument::Code{std::nullopt, ""}, ReviewDocument::List{false, {}},
                                     ReviewDocument::List{false, {}}, ReviewDocument::Paragraph{"c"}};
    EXPECT_EQ(ReviewDocument::blocks(&blocks), expected);
}

TEST(ReviewDocument, SeverityCodes) {
    // Known codes match without regard to case or diacritics, whether the accent is composed or
    // not. Blanks are not trimmed, so " p1" stays an other severity, which keeps its text as
    // written.
    const std::vector<std::pair<std::string, ReviewDocument::Severity>> cases = {
        {"P1", ReviewDocument::Severity::of(Kind::p1)},
        {"p2", ReviewDocument::Severity::of(Kind::p2)},
        {"P3", ReviewDocument::Severity::of(Kind::p3)},
        {"NIT", ReviewDocument::Severity::of(Kind::nit)},
        {"Otázka", ReviewDocument::Severity::of(Kind::question)},
        {"OTÁZKA", ReviewDocument::Severity::of(Kind::question)},
        {"Ota\xCC\x81zka", ReviewDocument::Severity::of(Kind::question)}, // decomposed á
        {"OTAZKA", ReviewDocument::Severity::of(Kind::question)},
        {"Question", ReviewDocument::Severity::of(Kind::question)},
        {"Blocker", ReviewDocument::Severity::other("Blocker")},
        {" p1", ReviewDocument::Severity::other(" p1")},
        {"", ReviewDocument::Severity::other("")},
    };
    for (const auto& [code, severity] : cases) EXPECT_EQ(ReviewDocument::Severity::fromCode(code), severity) << code;
}

TEST(ReviewDocument, LenientMembers) {
    // The finding repeats its title key. The first value, 1, is the one that counts: had "later"
    // won, the list would hold a finding.
    const auto doc = read(R"json({"verdict": "APPROVE", "closed": [], "rereviewOf": null,
                              "findings": [{"title": 1, "title": "later"}], "nits": "one"})json");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->verdict, ReviewDocument::Verdict{});
    EXPECT_EQ(doc->closed, std::nullopt);
    EXPECT_FALSE(doc->isRereview());
    EXPECT_TRUE(doc->findings.empty());
    EXPECT_TRUE(doc->nits.empty());
    // An empty object is a present Closed with default members, unlike the array above, which
    // leaves closed absent.
    const auto emptyClosed = read(R"json({"closed": {}})json");
    EXPECT_EQ(emptyClosed->closed, ReviewDocument::Closed{});
}
