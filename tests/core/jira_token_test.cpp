/*
 * Checks the two ends of storing a ticket token through a command: building its argument list, and
 * reading its JSON answer into a result that gives the user a Czech sentence. A request keeps
 * three of the five inputs it is made from. Parsing throws when the answer has no usable ok, but
 * lets other members be absent or of the wrong kind, so message() has to cope with every gap.
 */
#include "core/jira_token.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(JiraTokenRequest, Arguments) {
    // The inputs come as site, project, user, while the request's own fields run site, user,
    // project. The spaces in " S " survive, so nothing is trimmed here.
    JiraTokenRequest request = JiraTokenRequest::of({" S ", "P", "U", "/token", "cloud"});
    EXPECT_EQ(request, (JiraTokenRequest{" S ", "U", "P"}));
    // The list names --token-stdin and holds neither "/token" nor "cloud".
    EXPECT_EQ(request.arguments(),
              (std::vector<std::string>{"tickets", "token", "--site", " S ", "--user", "U", "--project", "P",
                                        "--token-stdin", "--json"}));
}

TEST(JiraTokenResult, Parse) {
    // The blank problem becomes absent and the unknown member is ignored.
    EXPECT_EQ(JiraTokenResult::parse(R"({"ok":true,"file":"/t","verified":true,"via":"myself",
                                       "projectName":"Quarterly","problem":"  ","extra":1})"),
              (JiraTokenResult{true, "/t", true, "myself", "Quarterly", std::nullopt}));
    // Wrong kinds do not fail the parse: verified "yes" reads as false and file 3 as absent.
    EXPECT_EQ(JiraTokenResult::parse(R"({"ok":true,"verified":"yes","file":3,"problem":" no access \n"})"),
              (JiraTokenResult{true, std::nullopt, false, std::nullopt, std::nullopt, "no access"}));

    // All four are valid JSON, so the refusal is about content and its offset is 0.
    for (const char* refused : {R"({"ok":"true"})", R"([{"ok":true}])", R"({})", R"("ok")"}) {
        try {
            JiraTokenResult::parse(refused);
            ADD_FAILURE() << refused;
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), "tickets token answer without ok") << refused;
            EXPECT_EQ(error.offset(), 0u);
        }
    }
    EXPECT_THROW(JiraTokenResult::parse("Error: bad token"), JSONParseError);
}

TEST(JiraTokenResult, Messages) {
    using Opt = std::optional<std::string>;
    struct Case {
        bool ok, verified;
        Opt projectName, problem;
        const char* message;
    };
    // A full stop follows the problem unless it already ends in a mark: "HTTP 403" gains one,
    // while "no access!", "wait…" and "Really?" do not. With ok false, verified makes no
    // difference.
    const Case cases[] = {
        {true, true, " Quarterly ", Opt{}, "Token je ověřený a uložený (projekt Quarterly)."},
        {true, true, " ", Opt{}, "Token je ověřený a uložený."},
        {true, false, "Q", "HTTP 403", "Token je uložený, ale bot ho neověřil: HTTP 403."},
        {true, false, Opt{}, "no access!", "Token je uložený, ale bot ho neověřil: no access!"},
        {true, false, Opt{}, "wait…", "Token je uložený, ale bot ho neověřil: wait…"},
        {true, false, Opt{}, Opt{}, "Token je uložený, ale bot ho neověřil."},
        {false, false, Opt{}, Opt{}, "Bot token neuložil. Vložte token znovu."},
        {false, true, Opt{}, "Site unknown", "Site unknown. Vložte token znovu."},
        {false, false, Opt{}, "Really?", "Really? Vložte token znovu."},
    };
    for (const Case& c : cases) {
        JiraTokenResult result{c.ok, std::nullopt, c.verified, std::nullopt, c.projectName, c.problem};
        EXPECT_EQ(result.message(), c.message);
    }
    EXPECT_EQ(JiraTokenResult::parse(R"({"ok":false,"problem":"   "})").message(),
              "Bot token neuložil. Vložte token znovu.");
}
