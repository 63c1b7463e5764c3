/*
 * Checks two readers of update information that both take JSON and answer nullopt when it is
 * unusable. UpdateRequirement reads the minimum version and optional message the bot announces,
 * and without a usable version there is no requirement at all. UpdateFeed reads the feed address
 * from an information dictionary, either one passed in or the build's own.
 */
#include "core/update_feed.h"
#include "core/update_requirement.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(UpdateRequirement, ReadsTheBotsAnnouncement) {
    const auto state = JSONValue::parse(
        R"({"updateRequired":{"minimumVersion":"v1.4.0","message":"  Aktualizujte aplikaci.\n"}})");
    // find() gives a pointer and the subscript another form of the same member; both must lead to
    // the same requirement. The message is trimmed on the way.
    EXPECT_EQ(UpdateRequirement::from(state.find("updateRequired")),
              (UpdateRequirement{"v1.4.0", "Aktualizujte aplikaci."}));
    EXPECT_EQ(UpdateRequirement::from(state["updateRequired"]),
              (UpdateRequirement{"v1.4.0", "Aktualizujte aplikaci."}));
    EXPECT_EQ(UpdateRequirement::from(state.find("missing")), std::nullopt);
    EXPECT_EQ(UpdateRequirement::from(std::optional<JSONValue>()), std::nullopt);
}

TEST(UpdateRequirement, MinimumVersionMustStartWithADigit) {
    // The check skips leading white space and one optional "v" or "V", then wants a digit. What
    // follows is not checked, so "2 is enough" passes while "vv1" does not. The accepted text is
    // kept untrimmed, and the JSON number 2 is refused because it is not a string.
    const struct {
        std::string member;
        std::optional<std::string> kept;
    } cases[] = {
        {R"("V2.0.1")", "V2.0.1"},
        {R"("  2.0")", "  2.0"},
        {R"("1")", "1"},
        {R"("\t\nv3-beta")", "\t\nv3-beta"},
        {R"("2 is enough")", "2 is enough"},
        {R"("\u00a02.0")", "\u00a02.0"}, // white space of any kind
        {R"("\u0662.0")", "\u0662.0"},   // a decimal digit of any script
        {R"("version 2")", std::nullopt},
        {R"("latest")", std::nullopt},
        {R"("x1")", std::nullopt},
        {R"("vv1")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("   ")", std::nullopt},
        {"2", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto json = JSONValue::parse(R"({"minimumVersion":)" + c.member + "}");
        const auto read = UpdateRequirement::from(json);
        EXPECT_EQ(read ? std::optional(read->minimumVersion) : std::nullopt, c.kept) << c.member;
    }
}

TEST(UpdateRequirement, MessageAndShape) {
    // The result is dereferenced unchecked, which holds because the version "2" is valid in each
    // call. An unusable message therefore costs the message alone, not the requirement.
    auto message = [](const std::string& member) {
        return UpdateRequirement::from(JSONValue::parse(R"({"minimumVersion":"2","message":)" + member + "}"))
            ->message;
    };
    EXPECT_EQ(message(R"("   ")"), std::nullopt);
    EXPECT_EQ(message("42"), std::nullopt);
    EXPECT_EQ(message(R"(" Nová verze ")"), "Nová verze");
    // An array or a bare string is not an announcement, even when it holds a usable version.
    EXPECT_EQ(UpdateRequirement::from(JSONValue::parse(R"(["2"])")), std::nullopt);
    EXPECT_EQ(UpdateRequirement::from(JSONValue::parse(R"("2")")), std::nullopt);
}

TEST(UpdateFeed, AddressFromTheInformationDictionary) {
    const struct {
        std::string dictionary;
        std::optional<std::string> url;
    } cases[] = {
        {R"({"SUFeedURL":"https://example.org/tessaline/appcast.xml"})",
         "https://example.org/tessaline/appcast.xml"},
        {R"({"SUFeedURL":"  https://example.org/a%20b.xml?x=1#top\n"})",
         "https://example.org/a%20b.xml?x=1#top"},
        {R"({"SUFeedURL":"file:///srv/appcast.xml"})", "file:///srv/appcast.xml"},
        {R"({"SUFeedURL":"   "})", std::nullopt},
        {R"({"SUFeedURL":""})", std::nullopt},
        {R"({"SUFeedURL":42})", std::nullopt},
        {R"({"SUFeedURL":"example.org/appcast.xml"})", std::nullopt},
        {R"({"SUFeedURL":"://example.org"})", std::nullopt},
        {R"({"SUFeedURL":"1http://example.org"})", std::nullopt},
        {R"({"SUFeedURL":"https://example.org/a b.xml"})", std::nullopt},
        {R"({"SUFeedURL":"https://example.org/%zz"})", std::nullopt},
        {R"({"CFBundleVersion":"1.0"})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto dictionary = JSONValue::parse(c.dictionary);
        EXPECT_EQ(UpdateFeed::url(&dictionary), c.url) << c.dictionary;
    }
    EXPECT_EQ(UpdateFeed::url(nullptr), std::nullopt);
}

TEST(UpdateFeed, ThisBuildsFeedComesFromTheBuildSetting) {
    const JSONValue* entry = UpdateFeed::infoDictionary().find("SUFeedURL");
    // These two assertions stop the test before the pointer, and then the string behind it, is
    // dereferenced below.
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isString());
    // The default build sets no feed.
    if (entry->stringPtr()->empty())
        EXPECT_EQ(UpdateFeed::url(), std::nullopt);
    else
        EXPECT_EQ(UpdateFeed::url(), UpdateFeed::url(&UpdateFeed::infoDictionary()));
}
