/*
 * Checks that SharedText can stand in for std::string in comparisons, conversions and optionals,
 * and that equal texts share one buffer. Texts from one Pool, and repeated fields of the records
 * made by RunsLog::parse, have to come out with the same data() pointer, since comparing contents
 * would not show the sharing. The optional tests hold std::optional<SharedText> to the size of a
 * bare text while absent and empty stay distinct. Further tests release copies on several threads
 * and fill a pool with thousands of entries.
 */
#include "core/run_record.h"
#include "core/shared_text.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tessaline;

TEST(SharedText, ReadsLikeAString) {
    const SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, "");
    EXPECT_STREQ(empty.c_str(), "");

    const SharedText text = std::string("group/app");
    EXPECT_EQ(text, "group/app");
    EXPECT_EQ("group/app", text);
    EXPECT_EQ(text, std::string("group/app"));
    EXPECT_EQ(text, std::string_view("group/app"));
    EXPECT_NE(text, "group/ap");
    // The order is decided at the seventh character, where a comes before b, although the left
    // text is longer. In the next check one text is a prefix of the other, and the longer one is
    // greater.
    EXPECT_LT(text, "group/b");
    EXPECT_GT(text, SharedText("group/a"));
    EXPECT_EQ(text.size(), 9u);
    EXPECT_STREQ(text.c_str(), "group/app");

    const std::string copied = text;
    const std::string_view viewed = text;
    EXPECT_EQ(copied, "group/app");
    EXPECT_EQ(viewed, "group/app");
    EXPECT_EQ("[" + text + "]", "[group/app]");
    EXPECT_EQ(text + "!42", "group/app!42");

    std::set<std::string> seen{"group/app"};
    // The set has the plain std::string comparator, which takes no other key types, so this lookup
    // works only through the implicit conversion to std::string.
    EXPECT_TRUE(seen.contains(text));
}

TEST(SharedText, WorksInOptionals) {
    std::optional<SharedText> project;
    EXPECT_EQ(project, std::nullopt);
    project = "group/app";
    EXPECT_EQ(project, "group/app");
    EXPECT_EQ(project, std::optional<std::string>("group/app"));
    const std::optional<std::string> asString = project;
    EXPECT_EQ(asString, "group/app");
    // An empty optional string has to clear the value, not leave an empty text behind.
    project = std::optional<std::string>();
    EXPECT_FALSE(project);
    EXPECT_EQ(nonBlank(std::optional<SharedText>(" x ")), "x");
}

TEST(SharedText, PoolHoldsEqualTextsOnce) {
    SharedText::Pool pool;
    const SharedText a = pool(std::string("claude-opus-4-1"));
    const SharedText b = pool(std::string("claude-opus-4-1"));
    const SharedText c = pool("claude-sonnet-4-5");
    EXPECT_EQ(a.data(), b.data());
    EXPECT_NE(a.data(), c.data());
    EXPECT_TRUE(pool("").empty());

    // Copies of one text released on many threads at once.
    std::vector<std::thread> threads;
    // Each thread captures its own copy of a and then copies, moves and destroys it 10,000 times,
    // so 40,000 short-lived copies of one text come and go while a stays alive.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([a] {
            for (int n = 0; n < 10000; ++n) {
                SharedText copy = a;
                SharedText moved = std::move(copy);
                EXPECT_EQ(moved, "claude-opus-4-1");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(a, "claude-opus-4-1");
}

TEST(SharedText, RunsOfOneReadShareTheirTexts) {
    const std::vector<RunRecord> runs = RunsLog::parse(
        "{\"project\":\"group/app\",\"iid\":1,\"outcome\":\"posted\",\"author\":\"jan.novak\"}\n"
        "{\"project\":\"group/app\",\"iid\":2,\"outcome\":\"posted\",\"author\":\"jan.novak\"}\n");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].project->data(), runs[1].project->data());
    EXPECT_EQ(runs[0].outcome.data(), runs[1].outcome.data());
    EXPECT_EQ(runs[0].author->data(), runs[1].author->data());
    // The list outlives the read and stays whole when copied away.
    std::vector<RunRecord> copy = runs;
    EXPECT_EQ(copy, runs);
    EXPECT_EQ(copy[1].id, "group/app!2:?:0.0");
}

TEST(SharedText, OptionalTextIsOnePointerAndBehavesAsAnOptional) {
    // A plain optional adds a flag next to its value, so equal sizes mean that absence is encoded
    // inside the text object itself.
    static_assert(sizeof(std::optional<SharedText>) == sizeof(SharedText));
    std::optional<SharedText> absent;
    std::optional<SharedText> empty = SharedText();
    std::optional<SharedText> text = std::string("group/app");
    // Absent, empty and a text are three different values.
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_NE(absent, empty);
    EXPECT_LT(absent, empty);
    EXPECT_LT(empty, text);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text->size(), 9u);
    EXPECT_EQ(absent.value_or("default"), "default");
    EXPECT_EQ(text.value_or("default"), "group/app");
    EXPECT_THROW(static_cast<void>(absent.value()), std::bad_optional_access);

    // Copies and moves keep absence; a moved-from text is present and empty,
    // as in any std::optional.
    std::optional<SharedText> copied = absent;
    EXPECT_FALSE(copied);
    std::optional<SharedText> moved = std::move(copied);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(copied);
    std::optional<SharedText> source = text;
    std::optional<SharedText> taken = std::move(source);
    EXPECT_EQ(taken, "group/app");
    EXPECT_TRUE(source.has_value());
    source = std::move(absent);
    EXPECT_FALSE(source);
    EXPECT_FALSE(absent);

    // Assignment from texts, optional strings and nullopt; reset, emplace, swap.
    std::optional<SharedText> field;
    field = std::optional<std::string>("kind");
    EXPECT_EQ(field, "kind");
    field = std::optional<std::string>();
    EXPECT_FALSE(field);
    field = "posted";
    EXPECT_EQ(*field, "posted");
    field.reset();
    EXPECT_FALSE(field);
    field.emplace("x");
    EXPECT_EQ(field, "x");
    field = std::nullopt;
    // One side is absent and the other holds a text, so the swap has to carry absence across as
    // well as the value.
    field.swap(text);
    EXPECT_EQ(field, "group/app");
    EXPECT_FALSE(text);
    const std::optional<std::string> asString = field;
    EXPECT_EQ(asString, "group/app");
    const std::optional<std::string> none = text;
    EXPECT_FALSE(none);

    // The standard hash and sets see absence too.
    EXPECT_EQ(std::hash<std::optional<SharedText>>()(field), std::hash<std::string_view>()("group/app"));
    // Two of the four entries are nullopt and fall together, which leaves three; nullopt sorts
    // before any text, then a before b.
    std::set<std::optional<SharedText>> set{std::nullopt, SharedText("b"), SharedText("a"), std::nullopt};
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(*set.begin(), std::nullopt);
    EXPECT_EQ(*std::next(set.begin()), "a");
}

TEST(SharedText, PoolGrowsAndStaysCorrectUnderCollisions) {
    SharedText::Pool pool;
    std::vector<SharedText> first;
    for (int i = 0; i < 5000; ++i)
        first.push_back(pool("author-" + std::to_string(i)));
    for (int i = 0; i < 5000; ++i) {
        // The vector still holds each text from the first round, so a second request has to find
        // the old entry in the grown pool and return the same pointer.
        const SharedText again = pool("author-" + std::to_string(i));
        EXPECT_EQ(again, "author-" + std::to_string(i));
        EXPECT_EQ(again.data(), first[std::size_t(i)].data()) << i;
    }
    // Texts of one length that differ only past their first words still read
    // back as themselves.
    for (int i = 0; i < 200; ++i) {
        // Numbers 100 to 199 give a hundred texts of 19 characters with the same first 16, so a
        // match on length and beginning alone would return the wrong text.
        const std::string text = std::string(16, 'x') + std::to_string(i);
        EXPECT_EQ(pool(text), text);
        EXPECT_EQ(pool(text), text);
    }
}
