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
