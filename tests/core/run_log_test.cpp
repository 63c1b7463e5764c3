/*
 * Feeds JSON-lines logs to RunLog::lines and checks which records come back: those of one merge
 * request and project, with a matching head, inside the run's or the publishing's time window,
 * oldest first and cut to the newest. The first test reads a stored fixture; the others build
 * their log in memory. Results are mostly reduced to message texts, so a message names the case it
 * stands for and its place in the expected list also checks the order.
 */
#include "core/run_log.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tessaline;

namespace {

std::string fixture(const std::string& name) { return fixtureText(name); }

Date at(const std::string& iso) {
    // Dereferenced without a check, so pass only dates that parse.
    return *ISODate::parse(iso);
}

std::vector<std::string> messages(const std::vector<LogRecord>& records) {
    std::vector<std::string> out;
    for (const LogRecord& r : records)
        out.push_back(r.msg);
    return out;
}

// Both texts are pasted in unescaped. The extra members go between the number and the closing
// brace, so they must bring their own leading comma.
std::string line(const std::string& ts, const std::string& msg, const std::string& extra = "") {
    return R"({"ts":")" + ts + R"(","level":"info","msg":")" + msg + R"(","iid":42)" + extra + "}\n";
}

} // namespace

TEST(RunLog, PicksOneRunOutOfTheBotsLog) {
    const std::string log = fixture("runs/agent.err");
    const auto records =
        RunLog::lines(log, 42, "acme/app", std::string("abc123def4567890"), at("2025-03-07T09:30:00Z"),
                      at("2025-03-07T09:36:15.500Z"), at("2025-03-08T09:30:00Z"), RunLog::maxLines);
    EXPECT_EQ(messages(records),
              (std::vector<std::string>{"review start", "pass1 done", "pass2 slow", "approve failed",
                                        "review done", "publish start", "published"}));
    // Stops the test on an empty result, because front() needs a record.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().pass, 1);
    EXPECT_EQ(records[3].errorMessage, "approve failed: 403 Forbidden");

    // Without a head and without dates every line of the merge request and
    // project is kept, whatever its time; other projects and 421 stay out.
    const auto all = RunLog::lines(log, 42, "acme/app", std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, RunLog::maxLines);
    EXPECT_EQ(all.size(), 13u);
    for (const LogRecord& r : all)
        EXPECT_EQ(r.iid, 42);
    EXPECT_TRUE(RunLog::lines(log, 42, "acme/app", std::nullopt, {}, {}, {}, 0).empty());
    // The number 4 is a prefix of both 42 and 421 and must match neither.
    EXPECT_TRUE(RunLog::lines(log, 4, "acme/app", std::nullopt, {}, {}, {}, 10).empty());
}

// The run window goes from 5 seconds before S to 5 seconds after F, the publish window from 120
// seconds before P to 5 after it. P+5.001 falls out by one millisecond, so stamps must not be
// rounded to seconds.
TEST(RunLog, RunAndPublishWindowsIncludeTheirEnds) {
    // Start S = 10:00:00, finish F = 10:10:00, publish P = next day 12:00:00.
    std::string log;
    log += line("2025-03-07T09:59:54.000Z", "S-6");
    log += line("2025-03-07T09:59:55.000Z", "S-5");
    log += line("2025-03-07T10:10:05.000Z", "F+5");
    log += line("2025-03-07T10:10:06.000Z", "F+6");
    log += line("2025-03-08T11:57:59.000Z", "P-121");
    log += line("2025-03-08T11:58:00.000Z", "P-120");
    log += line("2025-03-08T12:00:05.000Z", "P+5");
    log += line("2025-03-08T12:00:05.001Z", "P+5.001");
    const Date s = at("2025-03-07T10:00:00Z"), f = at("2025-03-07T10:10:00Z"), p = at("2025-03-08T12:00:00Z");
    struct Case {
        std::optional<Date> start, finish, publish;
        std::vector<std::string> kept;
    };
    // A missing start or finish leaves that side of the run window open. The publish window only
    // adds records: with neither start nor finish even P+5.001 stays, although it lies past the
    // publish window.
    const std::vector<Case> cases = {
        {s, f, std::nullopt, {"S-5", "F+5"}},
        {s, f, p, {"S-5", "F+5", "P-120", "P+5"}},
        {s, std::nullopt, std::nullopt, {"S-5", "F+5", "F+6", "P-121", "P-120", "P+5", "P+5.001"}},
        {std::nullopt, f, std::nullopt, {"S-6", "S-5", "F+5"}},
        {std::nullopt, f, p, {"S-6", "S-5", "F+5", "P-120", "P+5"}},
        {std::nullopt, std::nullopt, p, {"S-6", "S-5", "F+5", "F+6", "P-121", "P-120", "P+5", "P+5.001"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // No line here names a project, and such lines are kept whatever project is asked for.
        EXPECT_EQ(messages(RunLog::lines(log, 42, "p", std::nullopt, c.start, c.finish, c.publish, 100)),
                  c.kept);
    }
}

TEST(RunLog, NeedleProjectAndHead) {
    std::string log;
    log += line("2025-03-07T10:00:01.000Z", "same");
    log += R"({"ts":"2025-03-07T10:00:02.000Z","level":"info","msg":"421","iid":421})"
           "\n";
    // Valid JSON with the right number, yet not expected below: the space after the colon keeps it
    // from matching.
    log += R"({"ts":"2025-03-07T10:00:03.000Z","level":"info","msg":"spaced","iid": 42})"
           "\n";
    log += line("2025-03-07T10:00:04.000Z", "other project", R"(,"project":"acme/other")");
    log += line("2025-03-07T10:00:05.000Z", "same project", R"(,"project":"acme/app")");
    // A project or head that is not text counts as absent, so the line stays.
    log += line("2025-03-07T10:00:06.000Z", "project not text", R"(,"project":5)");
    log += line("2025-03-07T10:00:07.000Z", "head same 9", R"(,"head":"0123456789zz")");
    // Differs at the eighth character, within the nine that are compared; the line above differs
    // only from the eleventh on.
    log += line("2025-03-07T10:00:08.000Z", "head differs", R"(,"head":"0123456x89ab")");
    log += line("2025-03-07T10:00:09.000Z", "head short", R"(,"head":"01234567")");
    log += line("2025-03-07T10:00:10.000Z", "head not text", R"(,"head":null)");
    log += "\r\n";
    log += line("2025-03-07T10:00:11.000Z", "crlf");
    log += R"({"ts":"2025-03-07T10:00:12.000Z","level":"info","msg":"crlf line","iid":42})"
           "\r\n";
    // Neither a number written as text nor the escaped look-alike inside another string may match.
    log +=
        R"({"ts":"2025-03-07T10:00:13.000Z","level":"info","msg":"iid as text","iid":"42","x":"\"iid\":42"})"
        "\n";

    EXPECT_EQ(messages(RunLog::lines(log, 42, "acme/app", std::string("0123456789ab"), {}, {}, {}, 100)),
              (std::vector<std::string>{"same", "same project", "project not text", "head same 9",
                                        "head not text", "crlf", "crlf line"}));
    // The seven above plus "head differs" and "head short", which only the head had ruled out.
    EXPECT_EQ(messages(RunLog::lines(log, 42, "acme/app", std::nullopt, {}, {}, {}, 100)).size(), 9u);
    // A head shorter than 9 characters is compared whole.
    EXPECT_EQ(messages(RunLog::lines(log, 42, "acme/app", std::string("01234567"), {}, {}, {}, 100)),
              (std::vector<std::string>{"same", "same project", "project not text", "head short",
                                        "head not text", "crlf", "crlf line"}));
}

TEST(RunLog, SortsStablyAndKeepsTheLatest) {
    std::string log;
    // 1500 records written newest first, and two with one stamp.
    for (int i = 1500; i >= 1; --i) {
        // For example 61 becomes 10:01:01 and 1500 becomes 10:25:00; both parts are padded to two
        // digits.
        const int minute = i / 60, second = i % 60;
        const std::string ts = "2025-03-07T10:" + std::string(minute < 10 ? "0" : "") +
                               std::to_string(minute) + ":" + (second < 10 ? "0" : "") +
                               std::to_string(second) + ".000Z";
        log += line(ts, std::to_string(i));
    }
    // The cut must follow the sort: the last 1000 lines of this text are records 1000 down to 1,
    // while the latest are 501 to 1500.
    const auto latest = RunLog::lines(log, 42, "p", std::nullopt, {}, {}, {}, 1000);
    ASSERT_EQ(latest.size(), 1000u);
    EXPECT_EQ(latest.front().msg, "501");
    EXPECT_EQ(latest.back().msg, "1500");
    EXPECT_TRUE(std::is_sorted(latest.begin(), latest.end(),
                               [](const LogRecord& a, const LogRecord& b) { return a.ts < b.ts; }));

    // The two records with equal stamps must keep their order in the log.
    std::string ties = line("2025-03-07T10:00:02.000Z", "later") + line("2025-03-07T10:00:01.000Z", "first") +
                       line("2025-03-07T10:00:01.000Z", "second");
    EXPECT_EQ(messages(RunLog::lines(ties, 42, "p", std::nullopt, {}, {}, {}, 10)),
              (std::vector<std::string>{"first", "second", "later"}));
}
