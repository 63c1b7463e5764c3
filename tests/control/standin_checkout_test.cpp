// The stand-in bot's checkout is what the application reads from a bot
// checkout: its version, its launch-agent template, its profiles and briefs.
#include "core/bot_defaults.h"
#include "core/json_value.h"
#include "core/launch_agent_plist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace tessaline;

namespace {

// Folder that the relative names below are resolved against; checkoutText adds the slash between
// them.
const std::string checkout = std::string(TESSA_SOURCE_DIR) + "/testing/bot";

// Throws for a file that cannot be opened, so a missing file fails the test under its own name and
// is not mistaken for an empty one. Binary mode keeps the bytes as they are on disk.
std::string checkoutText(const std::string& relative) {
    std::ifstream file(checkout + "/" + relative, std::ios::binary);
    if (!file) throw std::runtime_error("missing " + relative);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(StandInCheckout, HasAVersion) {
    EXPECT_TRUE(BotDefaults::packageVersion(checkoutText("package.json")).has_value());
}

TEST(StandInCheckout, LaunchAgentTemplateFillsAndReadsBack) {
    const std::string text = checkoutText("contrib/launchd/tessaline.plist.example");
    // Looked for before anything is rendered, so a placeholder gone from the template is reported
    // by its own text.
    for (std::string_view placeholder : LaunchAgentPlist::placeholders)
        EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
    // The "&" in the home folder is a special character in XML: it has to be escaped in the
    // rendered plist and come back plain from parse, which the check of stderrPath proves.
    std::string plist = LaunchAgentPlist::render(text, "cz.jana.tessaline", "/home/jana & co",
                                                 "/usr/bin/node", "/home/jana/src/tessaline");
    LaunchAgentPlist::Program program = LaunchAgentPlist::parse(plist);
    EXPECT_EQ(program.node, "/usr/bin/node");
    EXPECT_EQ(program.script, "/home/jana/src/tessaline/bin/tessaline");
    EXPECT_EQ(program.repoPath(), "/home/jana/src/tessaline");
    EXPECT_EQ(program.stderrPath, "/home/jana & co/.local/state/tessaline/agent.err");
}

TEST(StandInCheckout, ProfilesAndExampleConfigurationAreObjects) {
    for (const char* file : {"profiles/frugal.json", "profiles/balanced.json", "config.example.json"})
        EXPECT_TRUE(JSONValue::parse(checkoutText(file)).isObject()) << file;
}

TEST(StandInCheckout, ShipsTheFourBriefs) {
    // A brief fails here in two ways: a missing one throws in checkoutText, an empty one breaks
    // the expectation.
    for (const char* name : {"pass1", "pass2", "delta", "example-comment"})
        EXPECT_FALSE(checkoutText(std::string("briefs/") + name + ".md").empty()) << name;
}

} // namespace
