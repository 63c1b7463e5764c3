/*
 * Exercises the reading of the bot's JSON log, from single lines up to whole logs. A line becomes
 * a record or nothing, and a record becomes a one-line Czech summary. The log tests pass whole
 * texts to recentErrors, which splits them into lines, keeps error-level records inside an age
 * window and returns them in log order. The current time is an argument there, so the results do
 * not depend on the clock.
 */
#include "core/log_record.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tessaline;

namespace {

// A bad literal is reported here with its text, but EXPECT does not end the test, so a default
// Date is returned to let it go on.
Date at(const char* iso) {
    auto date = ISODate::parse(std::string_view(iso));
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

std::optional<LogRecord> record(const std::string& line) {
    return LogRecord::from(JSONValue::parse(line));
}

std::string fixture(const std::string& name) { return fixtureText(name); }

std::vector<std::string> summaries(const std::vector<LogRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.summary());
    return out;
}

} // namespace

TEST(LogRecord, ReadsALineOfTheBotsLog) {
    // The log line carries milliseconds and the expected date does not; both must parse to the
    // same instant for the records to be equal.
    const auto read = record(R"({"ts":"2025-03-07T09:55:02.000Z","level":"error","msg":"review failed",)"
                             R"("iid":42,"pass":2,"error":"validation: length"})");
    const LogRecord expected{at("2025-03-07T09:55:02Z"), "error", "review failed", 42, 2,
                             "validation: length"};
    EXPECT_EQ(read, expected);
}

TEST(LogRecord, RequiredAndOptionalMembers) {
    // Left without its closing brace so that a row can append members before ending the object.
    const std::string head = R"({"ts":"2025-03-07T10:00:00Z","level":"info","msg":"m")";
    // A bad required member rejects the line, while a bad optional one only leaves its field
    // empty. 42.0 is integral and reads as 42, but the text "42", the fraction 4.5 and 1e300,
    // which exceeds 64 bits, give no iid. An error object counts only through a string message,
    // and an empty error string stays distinct from a missing one.
    const struct {
        std::string line;
        bool read;
        std::optional<std::int64_t> iid;
        std::optional<std::string> error;
    } cases[] = {
        {head + "}", true, std::nullopt, std::nullopt},
        {head + R"(,"iid":42.0})", true, 42, std::nullopt},
        {head + R"(,"iid":"42"})", true, std::nullopt, std::nullopt},
        {head + R"(,"iid":4.5})", true, std::nullopt, std::nullopt},
        {head + R"(,"iid":1e300})", true, std::nullopt, std::nullopt},
        // "error" wins over "err" whatever its type, null included.
        {head + R"(,"error":null,"err":"boom"})", true, std::nullopt, std::nullopt},
        {head + R"(,"err":"boom"})", true, std::nullopt, "boom"},
        {head + R"(,"error":""})", true, std::nullopt, ""},
        {head + R"(,"error":{"message":"bad gateway"}})", true, std::nullopt, "bad gateway"},
        {head + R"(,"error":{"code":502}})", true, std::nullopt, std::nullopt},
        {head + R"(,"error":{"message":502}})", true, std::nullopt, std::nullopt},
        {head + R"(,"error":502})", true, std::nullopt, std::nullopt},
        {R"({"level":"info","msg":"m"})", false, {}, {}},
        {R"({"ts":"yesterday","level":"info","msg":"m"})", false, {}, {}},
        {R"({"ts":1741341600,"level":"info","msg":"m"})", false, {}, {}},
        {R"({"ts":"2025-03-07T10:00:00Z","level":3,"msg":"m"})", false, {}, {}},
        {R"({"ts":"2025-03-07T10:00:00Z","level":"info"})", false, {}, {}},
        {R"(["2025-03-07T10:00:00Z","info","m"])", false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto read = record(c.line);
        ASSERT_EQ(read.has_value(), c.read) << c.line;
        // A rejected line has no fields to compare, and reading through the empty optional would
        // be undefined.
        if (!read) continue;
        EXPECT_EQ(read->iid, c.iid) << c.line;
        EXPECT_EQ(read->errorMessage, c.error) << c.line;
    }
}

TEST(LogRecord, Summary) {
    const Date ts = at("2025-03-07T10:00:00Z");
    // With a number and an error that has a Czech wording, the message is dropped: "closed" on 42
    // gives "!42 · zavřeno". An error without one, such as ENOSPC, keeps the message in front of
    // it. An empty error adds no separator, whereas an empty message still leaves one, hence " ·
    // ENOSPC".
    const struct {
        LogRecord record;
        std::string summary;
    } cases[] = {
        {{ts, "info", "tick start", {}, {}, {}}, "tick start"},
        {{ts, "error", "review failed", 42, 1, "closed"}, "!42 · zavřeno"},
        {{ts, "error", "review failed", 42, {}, "pass1 failed: timeout"}, "!42 · Průchod 1: vypršel čas"},
        {{ts, "error", "tick crashed", {}, {}, "ENOSPC"}, "tick crashed · ENOSPC"},
        {{ts, "error", "review failed", 7, {}, "ENOSPC"}, "!7 · review failed · ENOSPC"},
        {{ts, "error", "review failed", 7, {}, ""}, "!7 · review failed"},
        {{ts, "error", "", {}, {}, "ENOSPC"}, " · ENOSPC"},
        {{ts, "warn", "slow", -3, {}, {}}, "!-3 · slow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.record.summary(), c.summary);
}

TEST(LogTail, RecentErrorsOfTheBotsLog) {
    // 900 seconds back from 10:10:00 is 09:55:00, so the fixture's errors must be later than that
    // to be listed.
    const auto errors = LogTail::recentErrors(fixture("log/agent.err"), at("2025-03-07T10:10:00Z"), 900);
    EXPECT_EQ(summaries(errors),
              (std::vector<std::string>{
                  "!42 · Neodesláno: komentář je moc krátký, nebo moc dlouhý, komentář obsahuje tajný údaj",
                  "!42 · publish failed · 502 Bad Gateway",
                  "tick crashed · Cannot read properties of undefined (reading 'iid')",
                  "!43 · zavřeno",
              }))
        << "the spaced error line is not found, the torn line and the quoted filter text in a warning "
           "are skipped";
}

TEST(LogTail, AgeWindowAndClockSkew) {
    const Date now = at("2025-03-07T10:00:00Z");
    auto line = [](const char* ts, const char* msg) {
        return std::string(R"({"ts":")") + ts + R"(","level":"error","msg":")" + msg + R"("})";
    };
    // The old end of the window is exclusive and the future end inclusive: an age of 900 s drops
    // out but 899.999 s stays, and 60 s ahead is tolerated but 60.001 s is not. The fractional
    // stamps catch ages that were cut or rounded to whole seconds.
    const std::string log =
        line("2025-03-07T09:45:01Z", "899 s ago") + "\n" + line("2025-03-07T09:45:00Z", "900 s ago") + "\n" +
        line("2025-03-07T09:45:00.001Z", "899.999 s ago") + "\n" +
        line("2025-03-07T10:01:00Z", "60 s ahead") + "\n" + line("2025-03-07T10:01:01Z", "61 s ahead") +
        "\n" + line("2025-03-07T10:01:00.001Z", "60.001 s ahead") + "\n";
    std::vector<std::string> kept;
    for (const auto& r : LogTail::recentErrors(log, now, 900))
        kept.push_back(r.msg);
    EXPECT_EQ(kept, (std::vector<std::string>{"899 s ago", "899.999 s ago", "60 s ahead"}));
    // A record stamped ahead of now is younger than any maximum age.
    std::vector<std::string> ahead;
    for (const auto& r : LogTail::recentErrors(log, now, 0))
        ahead.push_back(r.msg);
    EXPECT_EQ(ahead, (std::vector<std::string>{"60 s ahead"}));
}

TEST(LogTail, SplitsAtEveryLineBreak) {
    const Date now = at("2025-03-07T10:00:00Z");
    const std::string a = R"({"ts":"2025-03-07T09:59:00Z","level":"error","msg":"a"})";
    const std::string b = R"({"ts":"2025-03-07T09:59:30Z","level":"error","msg":"b"})";
    // In UTF-8 U+0085 takes two bytes (C2 85) and U+2028 and U+2029 three, so comparing single
    // bytes cannot find them. The separators around the records, and the last entry, also create
    // empty lines, which must yield nothing.
    for (const std::string separator :
         {"\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029", "\n\n\r"}) {
        std::vector<std::string> kept;
        for (const auto& r : LogTail::recentErrors(separator + a + separator + b + separator, now, 900))
            kept.push_back(r.msg);
        EXPECT_EQ(kept, (std::vector<std::string>{"a", "b"})) << "separator bytes: " << separator.size();
    }
    // Two records on one line are one unreadable line.
    EXPECT_TRUE(LogTail::recentErrors(a + b, now, 900).empty());
    // A character ending in the byte of U+0085 is no line break.
    EXPECT_TRUE(LogTail::recentErrors(a + "\u0145" + b, now, 900).empty());
}

// Node's JSON.stringify writes U+0085, U+2028 and U+2029 raw inside a
// string: an error whose message holds them is one record all the same, in a
// log of line feeds and in one of other line ends.
TEST(LogTail, UnicodeLineBreaksInsideARecordKeepItWhole) {
    const Date now = at("2025-03-07T10:00:00Z");
    // As the bot writes it: {ts, level, msg, iid, error}, compact, raw characters.
    const auto record = [](const std::string& error) {
        // The error text is inserted unescaped, so it must not contain quotes, backslashes or
        // other characters that JSON requires to be escaped.
        return R"({"ts":"2025-03-07T09:59:00.000Z","level":"error","msg":"publish failed","iid":42,"error":")" +
               error + R"("})";
    };
    const std::string other = R"({"ts":"2025-03-07T09:59:30.000Z","level":"error","msg":"later"})";
    const std::vector<std::pair<const char*, std::string>> errors = {
        {"U+2028", "proxy said\u2028502 Bad Gateway"},
        {"U+2029", "proxy said\u2029502 Bad Gateway"},
        {"U+0085", "proxy said\u0085502 Bad Gateway"},
        {"all three, at the ends too", "\u2028proxy\u0085said\u2029502\u2028"},
    };
    for (const auto& [name, error] : errors) {
        for (const std::string end : {"\n", "\r\n", "\r"}) {
            const std::string log = record(error) + end + other + end;
            const auto found = LogTail::recentErrors(log, now, 900);
            // ASSERT, because found[0] and found[1] below would be read out of bounds if fewer
            // records came back.
            ASSERT_EQ(found.size(), 2u) << name << ", line end bytes: " << end.size();
            EXPECT_EQ(found[0].errorMessage, error) << name;
            EXPECT_EQ(found[0].iid, 42) << name;
            EXPECT_EQ(found[1].msg, "later") << name;
        }
    }
    // One such record followed, on the same line, by records that a writer
    // ended with U+2028: the line is no record, its pieces are read.
    const std::string a = R"({"ts":"2025-03-07T09:59:00Z","level":"error","msg":"a"})";
    const std::string b = R"({"ts":"2025-03-07T09:59:30Z","level":"error","msg":"b"})";
    std::vector<std::string> kept;
    // The first and last lines parse as they stand, so their breaks remain in the error text. The
    // middle line holds three records and does not parse as one, so it is cut at U+2028 and U+2029
    // into a, b and later.
    for (const auto& r : LogTail::recentErrors(
             record("x\u2028y") + "\n" + a + "\u2028" + b + "\u2029" + other + "\n" + record("z\u0085") + "\n",
             now, 900))
        kept.push_back(r.errorMessage.value_or(r.msg));
    EXPECT_EQ(kept, (std::vector<std::string>{"x\u2028y", "a", "b", "later", "z\u0085"}));
}

TEST(LogTail, OnlyErrorLevelCounts) {
    const Date now = at("2025-03-07T10:00:00Z");
    // A plain text search for the level would hit lines that must not count: a warning quoting it,
    // an upper-case ERROR with it in a note, and fragments that are no JSON object. The last line
    // would be a valid error record but for the bytes FF FE in front, which are not UTF-8.
    const std::string log =
        R"({"ts":"2025-03-07T09:59:00Z","level":"warn","msg":"saw \"level\":\"error\" upstream"})"
        "\n"
        R"({"ts":"2025-03-07T09:59:00Z","level":"ERROR","msg":"x","note":"\"level\":\"error\""})"
        "\n"
        R"({"level":"error","ts":"2025-03-07T09:59:00Z","msg":"order does not matter"})"
        "\n"
        "not json \"level\":\"error\"\n"
        R"("level":"error")"
        "\n\xff\xfe"
        R"({"ts":"2025-03-07T09:59:00Z","level":"error","msg":"x"})";
    const auto errors = LogTail::recentErrors(log, now, 900);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].msg, "order does not matter");
}
