/*
 * Checks how the bot's dry-run report is read from JSON into decisions, errors, human reviews and
 * projects, and how counts and row ids follow from them. A full fixture shows the lists together,
 * then small inline documents probe one rule at a time. The decisions array is the one member a
 * document must have; the others fall back to empty or absent values. The expected counts and
 * positions belong to queue.json, so editing that fixture means updating them here.
 */
#include "core/dry_run_report.h"

#include "core/json_value.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaline {
namespace {

std::string fixture(const std::string& name) { return fixtureText(name); }

// Throws std::bad_optional_access on a malformed time, so a wrong literal stops the test at once.
Date at(std::string_view text) {
    return ISODate::parse(text).value();
}

TEST(DryRunReport, ReadsTheBotsQueueFile) {
    const DryRunReport report = DryRunReport::parse(fixture("queue.json"));
    EXPECT_EQ(report.generatedAt, at("2025-03-07T10:15:30.123Z"));

    // "44" (a string), 45.5 and a non-object are skipped; 12.0 reads as 12.
    ASSERT_EQ(report.decisions.size(), 5u);
    const auto& first = report.decisions[0];
    EXPECT_EQ(first, (DryRunReport::Decision{"group/app", 42, "jana.novakova", "Oprava přihlášení přes SSO", "go",
                                             "eligible", std::nullopt, std::nullopt}));
    // The id joins project and iid with an exclamation mark; without a project the iid stands
    // alone, as in 7 for the next decision.
    EXPECT_EQ(first.id(), "group/app!42");
    EXPECT_EQ(first.ref(), (MergeRequestRef{"group/app", 42}));

    const auto& delta = report.decisions[1];
    EXPECT_EQ(delta.id(), "7");
    EXPECT_EQ(delta.ref(), (MergeRequestRef{std::nullopt, 7}));
    ASSERT_TRUE(delta.rereview.has_value());
    EXPECT_EQ(*delta.rereview,
              (DryRunReport::Rereview{"0123456789abcdef0123456789abcdef01234567", "HOLD", at("2025-03-06T08:00:00Z"),
                                      "fedcba9876543210fedcba9876543210fedcba98", at("2025-03-07T09:00:00Z")}));

    EXPECT_EQ(report.decisions[3].iid, 12);
    EXPECT_EQ(report.decisions[3].id(), "gitlab.example.org/tools/cli!12");
    // A rereview without previousHead is absent; the decision stays.
    EXPECT_EQ(report.decisions[4].iid, 46);
    EXPECT_EQ(report.decisions[4].rereview, std::nullopt);

    ASSERT_EQ(report.errors.size(), 3u);
    EXPECT_EQ(report.errors[0], (DryRunReport::Failure{"group/broken", std::nullopt, std::nullopt, "403 Forbidden"}));
    EXPECT_EQ(report.errors[0].id(), "group/broken!");
    EXPECT_EQ(report.errors[1].id(), "7");
    // A non-object entry becomes an empty Failure here, whereas among the decisions it is skipped.
    // With neither project nor iid, the id is a bare exclamation mark.
    EXPECT_EQ(report.errors[2], DryRunReport::Failure{});
    EXPECT_EQ(report.errors[2].id(), "!");

    ASSERT_EQ(report.humanReview.size(), 2u);
    const auto& item = report.humanReview[0];
    EXPECT_EQ(item.id(), "group/app!40");
    EXPECT_EQ(item.reviewedAt, at("2025-03-06T17:45:00Z"));
    EXPECT_EQ(item.recommendation, "HOLD");
    EXPECT_TRUE(item.approveWithheld);
    using Reason = DryRunReport::HumanReviewItem::Reason;
    // Reasons are not merged: the last two are equal and both stay.
    EXPECT_EQ(item.reasons, (std::vector<Reason>{{"migration", "Migrace schématu", "db/migrate/2025_add_index.rb"},
                                                 {"security", "security", ""},
                                                 {"other", "other", ""},
                                                 {"other", "other", ""}}));
    EXPECT_EQ(report.humanReview[1], (DryRunReport::HumanReviewItem{std::nullopt, 3, "", "", std::nullopt,
                                                                    std::nullopt, false, {}}));

    ASSERT_EQ(report.projects.size(), 3u);
    EXPECT_EQ(report.projects[0], (DryRunReport::ProjectCheck{"group/app", std::vector<std::string>{"main", "release"},
                                                              5, std::nullopt, std::nullopt, "main", std::nullopt}));
    EXPECT_EQ(report.projects[1],
              (DryRunReport::ProjectCheck{"group/broken", std::vector<std::string>{}, std::nullopt, "403 Forbidden",
                                          std::vector<std::string>{"develop"}, std::nullopt,
                                          "could not read from remote"}));
    // An absent branch list is kept apart from a present but empty one, as the project before this
    // has.
    EXPECT_EQ(report.projects[2].targetBranches, std::nullopt);

    // Lists and counts: one "go", one "delta", one "wait", two "skip".
    EXPECT_EQ(report.visible().size(), 3u);
    EXPECT_EQ(report.visible()[2].iid, 46);
    EXPECT_EQ(report.eligible(), 2u);
    EXPECT_EQ(report.skippedCount(), 2u);
    // Skipped decisions still count as open, and so does an error that names an iid: five
    // decisions and the error for 7.
    EXPECT_EQ(report.openCount(), 5u + 1u); // the project-level and the non-object error carry no iid
}

TEST(DryRunReport, RequiresADecisionsArray) {
    for (const char* text : {"{}", R"({"decisions": {}})", R"({"decisions": null})", "[]", R"("decisions")",
                             R"({"errors": []})"}) {
        try {
            DryRunReport::parse(text);
            ADD_FAILURE() << text;
        } catch (const JSONParseError& error) {
            // A well-formed document of the wrong shape throws the same exception type as a syntax
            // error; this message and offset 0 tell them apart.
            EXPECT_EQ(error.message(), "dry-run report without decisions") << text;
            EXPECT_EQ(error.offset(), 0u) << text;
        }
    }
    // Syntax errors come from the parser, with their own offset.
    try {
        DryRunReport::parse(R"({"decisions": [)");
        ADD_FAILURE();
    } catch (const JSONParseError& error) {
        EXPECT_NE(error.message(), "dry-run report without decisions");
        EXPECT_GT(error.offset(), 0u);
    }
}

TEST(DryRunReport, MinimalDocumentAndLenientMembers) {
    const DryRunReport empty = DryRunReport::parse(R"({"decisions": []})");
    EXPECT_EQ(empty, DryRunReport{});
    EXPECT_EQ(empty.openCount(), 0u);

    // Wrong types do not make the parse fail here. The date cannot be read, so it is absent;
    // author and title become empty strings; ownReview is not a string, so it is absent; errors,
    // humanReview and projects are not arrays, so they end up empty.
    const DryRunReport report = DryRunReport::parse(R"({
        "generatedAt": "yesterday",
        "decisions": [{"iid": 9, "author": 1, "title": null, "ownReview": false}],
        "errors": {"iid": 1},
        "humanReview": "none",
        "projects": null
    })");
    EXPECT_EQ(report.generatedAt, std::nullopt);
    ASSERT_EQ(report.decisions.size(), 1u);
    const auto& decision = report.decisions[0];
    EXPECT_EQ(decision, (DryRunReport::Decision{std::nullopt, 9, "", "", "", "", std::nullopt, std::nullopt}));
    // Empty action: visible, not eligible.
    EXPECT_EQ(report.visible().size(), 1u);
    EXPECT_FALSE(decision.isEligible());
    EXPECT_FALSE(decision.isOwn());
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(report.humanReview.empty());
    EXPECT_TRUE(report.projects.empty());
}

TEST(DryRunReport, DecisionPredicates) {
    struct Case {
        std::string action;
        std::string reason;
        std::optional<std::string> ownReview;
        bool eligible;
        bool own;
    };
    // The actions go and delta are eligible. A decision is own when it carries an ownReview or its
    // reason is exactly own-mr, so an own merge request can still be eligible, as in the third
    // row.
    const std::vector<Case> cases = {
        {"go", "eligible", std::nullopt, true, false},
        {"delta", "new-commits-since-my-review", std::nullopt, true, false},
        {"go", "eligible", "eligible", true, true},
        {"skip", "own-mr", std::nullopt, false, true},
        {"Go", "Own-mr", std::nullopt, false, false}, // codes compare exactly
        {"wait", "pipeline-running", std::nullopt, false, false},
        {"error", "", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        DryRunReport::Decision decision;
        decision.action = c.action;
        decision.reason = c.reason;
        decision.ownReview = c.ownReview;
        EXPECT_EQ(decision.isEligible(), c.eligible) << c.action;
        EXPECT_EQ(decision.isOwn(), c.own) << c.reason;
    }

    DryRunReport report;
    for (const char* action : {"skip", "go", "skip"}) {
        DryRunReport::Decision decision;
        decision.action = action;
        report.decisions.push_back(decision);
    }
    EXPECT_EQ(report.visible().size(), 1u);
    EXPECT_EQ(report.skippedCount(), 2u);
    EXPECT_EQ(report.eligible(), 1u);
}

TEST(DryRunReport, IdentitiesOfRows) {
    DryRunReport::Failure failure;
    failure.iid = 7;
    EXPECT_EQ(failure.id(), "7");
    failure.project = "g/r";
    EXPECT_EQ(failure.id(), "g/r!7");
    failure.iid.reset();
    EXPECT_EQ(failure.id(), "g/r!");

    DryRunReport::HumanReviewItem item;
    item.iid = -3;
    EXPECT_EQ(item.id(), "-3");
    // A project that is present but empty still brings the separator, so it is not treated like an
    // absent one.
    item.project = "";
    EXPECT_EQ(item.id(), "!-3");
}

TEST(DryRunReport, RereviewReader) {
    EXPECT_EQ(DryRunReport::Rereview::from(nullptr), std::nullopt);
    // The value itself must be an object; one inside an array does not count, although it has the
    // needed member.
    const JSONValue array = JSONValue::parse(R"([{"previousHead": "abc"}])");
    EXPECT_EQ(DryRunReport::Rereview::from(&array), std::nullopt);
    const JSONValue numberHead = JSONValue::parse(R"({"previousHead": 1})");
    EXPECT_EQ(DryRunReport::Rereview::from(&numberHead), std::nullopt);
    // Only previousHead has to be a string. The date parser refuses a date without a time, and a
    // numeric head is ignored, so both end up absent while the rereview is kept.
    const JSONValue minimal = JSONValue::parse(R"({"previousHead": "abc", "reviewedAt": "2025-03-07", "head": 5})");
    EXPECT_EQ(DryRunReport::Rereview::from(&minimal), (DryRunReport::Rereview{"abc", {}, {}, {}, {}}));
}

} // namespace
} // namespace tessaline
