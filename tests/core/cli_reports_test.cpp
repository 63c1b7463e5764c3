/*
 * Checks the readers of three small JSON reports: ConfigValidation, NotificationTestReport and
 * WhoAmI. They share one split: a few members are required and raise JSONParseError when absent or
 * of the wrong type, while the others fall back to a default. The helper failure turns such an
 * exception into its message, which lets one table compare the errors of different readers. Syntax
 * errors use the same exception type and are told apart by their wording.
 */
#include "core/cli_reports.h"

#include "core/json_value.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// Runs the reader and returns the message of the JSONParseError it throws
// (empty when it throws none); offsets of required-member errors are 0.
std::string failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const JSONParseError& error) {
        // The word "without" marks a required-member error. Offsets of syntax errors are not
        // checked here.
        if (error.message().find("without") != std::string::npos) {
            EXPECT_EQ(error.offset(), 0u);
        }
        return error.message();
    }
    // The empty string makes the callers fail too, since they expect a message.
    return {};
}

std::string fixture(const std::string& name) { return fixtureText(name); }

TEST(SmallReports, ReadTheBotsAnswers) {
    EXPECT_EQ(ConfigValidation::parse(fixture("config-validate.json")),
              (ConfigValidation{false, true,
                                {"claude.pass1.model: unknown model \"opus-9\"",
                                 "projects[1].path: must be a non-empty string"}}));
    EXPECT_EQ(NotificationTestReport::parse(fixture("notify-test.json")),
              (NotificationTestReport{false, "osascript", "notification helper exited with code 1"}));
}

TEST(ConfigValidation, Reads) {
    EXPECT_EQ(ConfigValidation::parse(R"({"ok": true, "configFound": true, "problems": []})"),
              (ConfigValidation{true, true, {}}));
    // ok is the one required member; a missing configFound reads as false and missing problems as
    // an empty list.
    EXPECT_EQ(ConfigValidation::parse(R"({"ok": false})"), (ConfigValidation{false, false, {}}));
    // The number 1 does not count as true, and the 3 among the problems is skipped while the
    // strings around it keep their order.
    EXPECT_EQ(ConfigValidation::parse(
                  R"({"ok": false, "configFound": 1, "problems": ["claude.pass1.model: unknown model", 3, "x"]})"),
              (ConfigValidation{false, false, {"claude.pass1.model: unknown model", "x"}}));
    // The first of two equal keys wins, so ok is true; a problems member that is not an array
    // reads as empty.
    EXPECT_EQ(ConfigValidation::parse(R"({"ok": true, "ok": false, "problems": "none"})"),
              (ConfigValidation{true, false, {}}));
}

TEST(NotificationTestReport, Reads) {
    EXPECT_EQ(NotificationTestReport::parse(R"({"delivered": true, "via": "app"})"),
              (NotificationTestReport{true, "app", std::nullopt}));
    EXPECT_EQ(NotificationTestReport::parse(R"({"delivered": false})"),
              (NotificationTestReport{false, std::nullopt, std::nullopt}));
    // A via of the wrong type is dropped like a missing one and does not affect reason.
    EXPECT_EQ(NotificationTestReport::parse(R"({"delivered": false, "via": 2, "reason": "no display"})"),
              (NotificationTestReport{false, std::nullopt, "no display"}));
}

TEST(WhoAmI, Reads) {
    EXPECT_EQ(WhoAmI::parse(R"({"host": "gitlab.com", "username": "jana", "name": "Jana Nováková"})"),
              (WhoAmI{"gitlab.com", "jana", "Jana Nováková"}));
    // Without a usable name the username stands in, for a missing member and for null alike.
    EXPECT_EQ(WhoAmI::parse(R"({"host": "gitlab.com", "username": "jana"})"), (WhoAmI{"gitlab.com", "jana", "jana"}));
    EXPECT_EQ(WhoAmI::parse(R"({"host": "gitlab.com", "username": "jana", "name": null})"),
              (WhoAmI{"gitlab.com", "jana", "jana"}));
}

TEST(SmallReports, RequiredMembers) {
    struct Case {
        // Type-erased, so that calls to three unrelated parse functions fit in one table; their
        // return values are dropped.
        std::function<void()> read;
        std::string message;
    };
    // A wrong type counts as missing. Valid JSON that is no object, such as [true] or null, gets
    // the same message because it cannot hold the member. host and username share one message,
    // whichever is lacking.
    const std::vector<Case> cases = {
        {[] { ConfigValidation::parse(R"({"ok": "true"})"); }, "validation result without ok"},
        {[] { ConfigValidation::parse(R"({"configFound": true})"); }, "validation result without ok"},
        {[] { ConfigValidation::parse("[true]"); }, "validation result without ok"},
        {[] { NotificationTestReport::parse(R"({"delivered": 1})"); }, "notification test without delivered"},
        {[] { NotificationTestReport::parse("null"); }, "notification test without delivered"},
        {[] { WhoAmI::parse(R"({"host": "gitlab.com", "name": "Jana"})"); }, "whoami without host and username"},
        {[] { WhoAmI::parse(R"({"username": "jana"})"); }, "whoami without host and username"},
        {[] { WhoAmI::parse(R"({"host": 1, "username": "jana"})"); }, "whoami without host and username"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.read), c.message);

    // Syntax errors are the parser's own.
    for (const auto& read : std::vector<std::function<void()>>{
             [] { ConfigValidation::parse(R"({"ok": tru)"); },
             [] { NotificationTestReport::parse(""); },
             [] { WhoAmI::parse("{\"host\": \"a\", "); },
         }) {
        const std::string message = failure(read);
        // A non-empty message shows that the read threw at all; the check after it shows that the
        // complaint was not about a required member.
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("without"), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessaline
