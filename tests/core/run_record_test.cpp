/*
 * Checks how run records are read from JSON and what is worked out from them: identifier,
 * duration, cost, shown error and cost statistics per model. RunRecord::from turns one JSON value
 * into a record or nothing, and RunsLog::parse does the same for a text of lines, leaving out
 * those that give no record. RunsLog::passCostsByKey groups the passes of many records into the
 * figures that PassCosts holds. One test reads a stored fixture; the others use short JSON texts
 * or records built by hand, so that each case varies one rule.
 */
#include "core/run_record.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tessaline;

namespace {

std::string fixture(const std::string& name) {
    return fixtureText(name);
}

// Hands the parse result straight on, so a text that gives no usable record ends as an empty
// optional.
std::optional<RunRecord> run(const std::string& json) {
    return RunRecord::from(JSONValue::parse(json));
}

Date at(const char* iso) {
    // The optional is not checked: a literal that does not parse is undefined behaviour here, not
    // a failed expectation.
    return *ISODate::parse(iso);
}

// Sets only what the cost statistics are tested on; the resolved model and the duration keep their
// defaults.
RunRecord::Pass pass(std::optional<std::string> model, double cost, std::optional<std::string> subtype = {}) {
    RunRecord::Pass p;
    p.model = std::move(model);
    p.costUsd = cost;
    p.subtype = std::move(subtype);
    return p;
}

} // namespace

TEST(RunsLog, ReadsTheBotsFileInLineOrder) {
    const std::vector<RunRecord> runs = RunsLog::parse(fixture("runs/runs.jsonl"));
    std::vector<std::string> ids;
    for (const RunRecord& r : runs)
        ids.push_back(r.id);
    // An identifier is project!iid:head:start, with the start in seconds since 1970. Without a
    // project the part up to the exclamation mark is left out, a missing head becomes a question
    // mark and a missing start 0.0. The first and fourth runs share number and head and differ
    // only in the start.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "42:abc123def4567890:1741339800.0",
                       "acme/web!7:0011223344556677:1741341600.0",
                       "github.com/acme/api!12:?:1741345200.0",
                       "42:abc123def4567890:0.0",
                       "acme/web!8:?:0.0",
                       "acme/web!9:?:0.0",
                   }));
    // Must stop the test on a wrong count, since the records are indexed up to 5 from here on.
    ASSERT_EQ(runs.size(), 6u);

    const RunRecord& first = runs[0];
    EXPECT_EQ(first.project, std::nullopt);
    EXPECT_EQ(first.iid, 42);
    EXPECT_EQ(first.title, "Oprava výpočtu DPH");
    EXPECT_EQ(first.kind, "review");
    EXPECT_EQ(first.outcome, "posted");
    EXPECT_EQ(first.recommendation, "APPROVE");
    EXPECT_DOUBLE_EQ(first.costUsd, 0.42);
    EXPECT_EQ(first.startedAt, at("2025-03-07T09:30:00Z"));
    EXPECT_EQ(first.finishedAt, at("2025-03-07T09:36:15.500Z"));
    EXPECT_EQ(first.archivePath, "/home/jan/.local/state/tessaline/runs/2025-03-07T09-30-00-42");
    EXPECT_EQ(first.ticket, "ABC-12");
    // From 09:30:00 to 09:36:15.5 is 6 * 60 + 15.5 seconds; the half second must survive.
    EXPECT_EQ(first.duration(), 375.5);
    // Both passes must be there before the next line dereferences the first.
    ASSERT_TRUE(first.pass1 && first.pass2);
    EXPECT_EQ(*first.pass1, (RunRecord::Pass{"opus", "claude-opus-4-1-20250805", 0.3, 240000, "success"}));

    const RunRecord& shadow = runs[1];
    EXPECT_EQ(shadow.ticket, std::nullopt);
    EXPECT_DOUBLE_EQ(shadow.costUsd, 0.1 + 0.2);  // no "costUsd": the passes' sum
    EXPECT_EQ(shadow.pass1->model, std::nullopt); // blank
    EXPECT_EQ(shadow.pass1->resolvedModel, "claude-sonnet-4-5-20250929");
    EXPECT_EQ(shadow.pass1->durationMs, std::nullopt); // 1500.5 is not whole
    EXPECT_EQ(shadow.pass2->subtype, "error_max_budget_usd");

    const RunRecord& failed = runs[2];
    EXPECT_DOUBLE_EQ(failed.costUsd, 0.05); // a string "costUsd" falls back to the passes
    EXPECT_EQ(failed.ticket, std::nullopt); // a number is no ticket
    EXPECT_EQ(failed.pass2, std::nullopt);  // a string is no pass
    EXPECT_EQ(failed.shownError(), "Průchod 1: vypršel čas");
    EXPECT_EQ(failed.duration(), 300.0); // no finish: the passes' durations

    EXPECT_EQ(runs[3].iid, 42); // 42.0 reads as 42
    EXPECT_EQ(runs[3].startedAt, std::nullopt);
    // A run without a start still gets a date to be listed under.
    EXPECT_EQ(runs[3].listedAt(), at("2025-03-07T12:00:00Z"));
    EXPECT_EQ(runs[4].costUsd, 0.0); // a present 0 stays 0 whatever the passes cost
    EXPECT_EQ(runs[5].pass1, std::nullopt);
    // A pass can be present with nothing in it: it equals a default Pass, not an empty optional.
    // As it has no duration, the run has none either.
    EXPECT_EQ(runs[5].pass2, RunRecord::Pass{});
    EXPECT_EQ(runs[5].duration(), std::nullopt);
}

TEST(RunRecord, IsReadOnlyWithAWholeIidAndATextOutcome) {
    struct Case {
        std::string json;
        bool reads;
    };
    // The value decides, not its spelling: 7.0 and 1e3 are whole, and a negative number is
    // accepted. 9007199254740992 is 2^53, from where a double can no longer hold every whole
    // number, and is refused; 1e400 is beyond a double's range. An object inside an array is not
    // unwrapped.
    const std::vector<Case> cases = {
        {R"({"iid":7,"outcome":"posted"})", true},
        {R"({"iid":7.0,"outcome":"posted"})", true},
        {R"({"iid":1e3,"outcome":"posted"})", true},
        {R"({"iid":-3,"outcome":"posted"})", true},
        {R"({"iid":"7","outcome":"posted"})", false},
        {R"({"iid":7.5,"outcome":"posted"})", false},
        {R"({"iid":9007199254740992,"outcome":"posted"})", false},
        {R"({"iid":1e400,"outcome":"posted"})", false},
        {R"({"iid":null,"outcome":"posted"})", false},
        {R"({"outcome":"posted"})", false},
        {R"({"iid":7})", false},
        {R"({"iid":7,"outcome":3})", false},
        {R"({"iid":7,"outcome":null})", false},
        {R"([{"iid":7,"outcome":"posted"}])", false},
        {R"("x")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(run(c.json).has_value(), c.reads);
    }
}

TEST(RunRecord, IdentifierWritesTheStartWithAFraction) {
    struct Case {
        std::optional<std::string> project;
        std::int64_t iid;
        std::optional<std::string> head;
        std::optional<double> start;
        std::string id;
    };
    // Whole seconds keep one decimal, so 90 is written 90.0, and 0.00001 takes the exponent form
    // 1e-05. An empty project is not a missing one: it still writes its exclamation mark.
    const std::vector<Case> cases = {
        {"group/app", 42, "abc123", 90.0, "group/app!42:abc123:90.0"},
        {std::nullopt, 7, std::nullopt, std::nullopt, "7:?:0.0"},
        {std::nullopt, 7, "h", 1.25, "7:h:1.25"},
        {"", 7, "h", 0.0, "!7:h:0.0"},
        {"p", 7, "h", 1741339800.123, "p!7:h:1741339800.123"},
        {"p", 7, "h", -90.5, "p!7:h:-90.5"},
        {"p", 7, "h", 0.00001, "p!7:h:1e-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The seconds pass through a Date and must come back unchanged. A Date holding whole
        // milliseconds would turn 0.00001 into 0.0.
        std::optional<Date> start = c.start ? dateFromSeconds(*c.start) : std::nullopt;
        EXPECT_EQ(RunRecord::identifier(c.project, c.iid, c.head, start), c.id);
    }
    EXPECT_EQ(run(R"({"iid":7,"outcome":"failed"})")->id, "7:?:0.0");
}

TEST(RunRecord, DurationPrefersTheDatesOverThePasses) {
    struct Case {
        std::string json;
        std::optional<double> duration;
    };
    // A fragment without outer braces; the cases below add the comma before it and the brace after
    // it.
    const std::string passes = R"("pass1":{"durationMs":1200},"pass2":{"durationMs":800})";
    // With both dates the passes are ignored, and a finish before the start gives a negative
    // duration instead of falling back. With one date missing the passes are added up: 1200 + 800
    // ms is 2.0 seconds, and one pass alone gives 0.8. Passes without durations give no value, not
    // 0.
    const std::vector<Case> cases = {
        {R"({"iid":1,"outcome":"x","startedAt":"2025-03-07T10:00:00Z","finishedAt":"2025-03-07T10:01:30Z",)" +
             passes + "}",
         90.0},
        {R"({"iid":1,"outcome":"x","startedAt":"2025-03-07T10:01:30Z","finishedAt":"2025-03-07T10:00:00Z"})",
         -90.0},
        {R"({"iid":1,"outcome":"x","startedAt":"2025-03-07T10:00:00Z",)" + passes + "}", 2.0},
        {R"({"iid":1,"outcome":"x","pass2":{"durationMs":800}})", 0.8},
        {R"({"iid":1,"outcome":"x","pass1":{"costUsd":1},"pass2":{}})", std::nullopt},
        {R"({"iid":1,"outcome":"x"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(run(c.json)->duration(), c.duration);
    }
}

TEST(RunRecord, ProblemsTonesAndVerdicts) {
    struct Case {
        std::string outcome;
        std::optional<std::string> recommendation;
        bool problem;
        RunRecord::ErrorTone tone;
        bool failedWithoutVerdict;
    };
    using Tone = RunRecord::ErrorTone;
    // Outcomes are matched exactly, so "Failed" is no problem, and an unknown code is treated as a
    // note. Only "failed" with no recommendation counts as failed without a verdict;
    // "publish_failed" does not, even when the recommendation is missing.
    const std::vector<Case> cases = {
        {"failed", std::nullopt, true, Tone::failure, true},
        {"failed", "HOLD", true, Tone::failure, false},
        {"publish_failed", std::nullopt, true, Tone::failure, false},
        {"needs_attention", "HOLD", true, Tone::attention, false},
        {"Failed", std::nullopt, false, Tone::note, false},
        {"posted", "APPROVE", false, Tone::note, false},
        {"future_code", std::nullopt, false, Tone::note, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        RunRecord r;
        r.outcome = c.outcome;
        r.recommendation = c.recommendation;
        EXPECT_EQ(r.isProblem(), c.problem);
        EXPECT_EQ(r.errorTone(), c.tone);
        EXPECT_EQ(r.failedWithoutVerdict(), c.failedWithoutVerdict);
    }
    // No error shows nothing, a known one is shown in Czech, and an unknown one is passed through
    // unchanged.
    RunRecord r;
    EXPECT_EQ(r.shownError(), std::nullopt);
    r.error = "closed";
    EXPECT_EQ(r.shownError(), "zavřeno");
    r.error = "something new";
    EXPECT_EQ(r.shownError(), "something new");
}

TEST(PassCosts, CountMaximumMedianAndCapStops) {
    // The costs come unsorted: the middle two of 1, 2, 3, 4 average to 2.5. In the next check the
    // pass stopped by its budget is counted as a stop and its cost still enters the median.
    EXPECT_EQ(PassCosts::fromPasses({pass("a", 3), pass("a", 1), pass("a", 4), pass("a", 2)}),
              (PassCosts{4, 4, 2.5, 0}));
    EXPECT_EQ(PassCosts::fromPasses({pass("a", 3), pass("a", 1, "error_max_budget_usd"), pass("a", 2)}),
              (PassCosts{3, 3, 2, 1}));
    EXPECT_EQ(PassCosts::fromPasses({}), PassCosts{});
}

TEST(RunsLog, PassCostsAreGroupedByModelKey) {
    auto runWith = [](std::optional<RunRecord::Pass> p1, std::optional<RunRecord::Pass> p2 = {}) {
        RunRecord r;
        r.outcome = "posted";
        r.pass1 = std::move(p1);
        r.pass2 = std::move(p2);
        return r;
    };
    // Names its model only through the resolved name, which must then supply the key.
    RunRecord::Pass resolvedOnly;
    resolvedOnly.resolvedModel = "claude-opus-4-1-20250805";
    resolvedOnly.costUsd = 2;
    const std::vector<RunRecord> runs = {
        runWith(pass("opus", 1)),
        runWith(pass("claude-opus-4-1", 3, "error_max_budget_usd"), pass("sonnet", 0.5)),
        runWith(resolvedOnly),
        runWith(pass("gpt-5-codex", 0.4)),
        runWith(pass("opus", 0)),       // costs nothing
        runWith(pass(std::nullopt, 5)), // names no model
        runWith(std::nullopt, pass("sonnet", 0.7)),
    };
    // The first three runs share the key "opus" with costs 1, 3 and 2, hence the maximum 3 and
    // median 2. Had the pass costing 0 been counted, there would be four and the median would be
    // 1.5.
    const auto byFamily = RunsLog::passCostsByKey(runs, 1);
    EXPECT_EQ(byFamily, (std::map<std::string, PassCosts>{
                            {"opus", PassCosts{3, 3, 2, 1}},
                            {"gpt-5-codex", PassCosts{1, 0.4, 0.4, 0}},
                        }));
    // Only the second passes count here, 0.5 and 0.7, and runs without one add nothing.
    EXPECT_EQ(RunsLog::passCostsByKey(runs, 2),
              (std::map<std::string, PassCosts>{{"sonnet", PassCosts{2, 0.7, 0.6, 0}}}));
    // With a key function that returns the name unchanged, the three spellings of the opus model
    // fall apart into keys of their own, which with "gpt-5-codex" makes four.
    const auto exact =
        RunsLog::passCostsByKey(runs, 1, [](std::string_view model) { return std::string(model); });
    EXPECT_EQ(exact.size(), 4u);
    EXPECT_EQ(exact.at("claude-opus-4-1").count, 1);
    // A key whose passes are all left out gets no entry, rather than one with a count of 0.
    EXPECT_TRUE(
        RunsLog::passCostsByKey({runWith(pass("opus", 0)), runWith(pass(std::nullopt, 1))}, 1).empty());
}

// A file of nothing but line feeds reads as no runs, without reserving room
// for a record per line feed.
TEST(RunsLog, BlankLinesReadAsNoRuns) {
    // 33,554,432 line feeds: at even 100 bytes a record, reserving one for each would take over 3
    // GB.
    const std::string blank(std::size_t(32) << 20, '\n');
    EXPECT_TRUE(RunsLog::parse(blank).empty());
    const std::string run = R"({"iid": 3, "outcome": "posted"})";
    // Each blank block ends in a line feed, so both runs start on a line of their own.
    const std::vector<RunRecord> runs = RunsLog::parse(blank + run + blank + run + "\n\n");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].iid, 3);
}

// Repeated keys in a run line: the first member with a key counts, whatever
// its type.
TEST(RunsLog, FirstOfRepeatedMembersCounts) {
    struct Case {
        std::string line;
        std::optional<std::string> title;
        std::optional<std::string> ticket;
        double costUsd;
        bool read;
    };
    // A first member of the wrong type is not skipped in favour of a later good one: a text iid or
    // a numeric outcome loses the whole line, a numeric title only the title. In the last case the
    // text "costUsd" sends the cost to the passes, where the first "pass1" and its first cost give
    // 0.5, not 9 or 7. The ticket is also trimmed.
    const std::vector<Case> cases = {
        {R"({"iid": 1, "outcome": "posted", "title": "A", "title": "B", "costUsd": 1, "costUsd": 2})", "A",
         std::nullopt, 1, true},
        {R"({"iid": "1", "iid": 1, "outcome": "posted"})", std::nullopt, std::nullopt, 0, false},
        {R"({"iid": 1, "outcome": 5, "outcome": "posted"})", std::nullopt, std::nullopt, 0, false},
        {R"({"iid": 1, "outcome": "x", "title": 3, "title": "B", "mr": {"ticket": " T-1 "}, "mr": {"ticket": "T-2"}})",
         std::nullopt, "T-1", 0, true},
        {R"({"iid": 1, "outcome": "x", "costUsd": "1", "pass1": {"costUsd": 0.5, "costUsd": 9}, "pass1": {"costUsd": 7}})",
         std::nullopt, std::nullopt, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<RunRecord> runs = RunsLog::parse(c.line);
        ASSERT_EQ(runs.size(), c.read ? 1u : 0u);
        // A refused line left no record to compare.
        if (!c.read) continue;
        EXPECT_EQ(runs[0].title, c.title);
        EXPECT_EQ(runs[0].ticket, c.ticket);
        EXPECT_DOUBLE_EQ(runs[0].costUsd, c.costUsd);
        // Reading through the log and reading the parsed value directly must agree on which
        // repeated member counts.
        EXPECT_EQ(RunRecord::from(JSONValue::parse(c.line)), runs[0]);
    }
}
