/*
 * Tests how launch agent property lists are rendered from templates, parsed, read from files and
 * judged. Most well-formed lists take the same path: a template or an XML fragment becomes bytes,
 * in XML or binary form, parse turns them into a Program, and its fields are compared. Content
 * that is refused ends in a ParseError whose text is compared exactly, while a missing file
 * surfaces as a filesystem_error. Malformed binary lists are put together byte by byte or object
 * by object, so that each breaks one chosen rule.
 */
#include "core/launch_agent_plist.h"

#include "binary_plist.h"
#include "fixture.h"
#include "special_files.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace tessaline;
using namespace std::string_literals;
using LaunchAgentPlist::ParseError;
using LaunchAgentPlist::Program;

namespace {

std::string fixture(const std::string& name) {
    return fixtureText("launch_agent/" + std::string(name));
}

// The body goes in as it is, without escaping, so a case can pass torn or invalid XML on purpose.
std::string plistXML(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Gives a key and its array, to be placed inside a dict element. Items are not escaped: one that
// holds & or < would break the XML around it.
std::string arguments(std::initializer_list<std::string> items) {
    std::string out = "<key>ProgramArguments</key><array>";
    for (const auto& item : items)
        out += "<string>" + item + "</string>";
    return out + "</array>";
}

// The same list written by libplist in its binary form.
std::string binaryOf(const std::string& xml) {
    // Starts as null so that a text libplist cannot read shows in the check below. That check is
    // an EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    EXPECT_NE(node, nullptr);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // Copied by length, since the binary form holds NUL bytes and would be cut short as a C
    // string. The copy has to come before the buffer is freed.
    std::string out(bytes, length);
    // Buffer and tree are separate allocations of libplist, and each goes back through its own
    // function.
    plist_to_bin_free(bytes);
    plist_free(node);
    EXPECT_TRUE(out.starts_with("bplist00"));
    return out;
}

// Only a ParseError becomes text; another exception passes through and fails the test that called.
std::string parseErrorOf(const std::string& bytes) {
    try {
        LaunchAgentPlist::parse(bytes);
    } catch (const ParseError& error) {
        return error.description();
    }
    // Equals none of the expected texts, so a list that parses by mistake fails the comparison.
    return "(no error)";
}

// Owns a file for as long as the object lives: the constructor creates and fills it, the
// destructor removes it. Tests keep the object in a named variable, so that the file is still
// there when it is read.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents) {
        // A writable array, because mkstemp replaces the six X in place and creates the file under
        // the resulting name.
        char name[] = "/tmp/launch_agent_plist_test_XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        // Taken only after mkstemp, when the array holds the real name.
        path_ = name;
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before a test opens it. Binary mode keeps them unchanged.
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~TemporaryFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

TEST(LaunchAgentPlist, RendersTheBotTemplateAndReadsItBack) {
    const std::string text =
        LaunchAgentPlist::render(fixture("tessaline.plist.example"), "cz.jana.tessaline", "/home/jana",
                                 "/usr/bin/node", "/home/jana/src/tessaline");
    // A double underscore left over would belong to a placeholder that was not filled in; none of
    // the values passed above holds one.
    EXPECT_EQ(text.find("__"), std::string::npos);
    EXPECT_NE(text.find("<string>cz.jana.tessaline</string>"), std::string::npos);
    // In order: node, the script, PATH from the environment and the path of the error log. The
    // notify program is not given here and keeps its default.
    const Program expected{"/usr/bin/node", "/home/jana/src/tessaline/bin/tessaline",
                           "/home/jana/.local/bin:/usr/local/bin:/usr/bin:/bin",
                           "/home/jana/.local/state/tessaline/agent.err"};
    EXPECT_EQ(LaunchAgentPlist::parse(text), expected);
    EXPECT_EQ(LaunchAgentPlist::parse(binaryOf(text)), expected);
    // The repository is derived from the script by dropping its last two components, bin and
    // tessaline.
    EXPECT_EQ(expected.repoPath(), "/home/jana/src/tessaline");
}

TEST(LaunchAgentPlist, EscapesValuesSoThatAnyPathReadsBackUnchanged) {
    // Placeholders in every value, values with every XML special character.
    const std::string templateText =
        plistXML("<dict><key>Label</key><string>__LABEL__</string>" +
                 arguments({"__NODE__", "__REPO__/bin/tessaline"}) +
                 "<key>EnvironmentVariables</key><dict><key>PATH</key>"
                 "<string>__HOME__/bin:__NODE__</string></dict>"
                 "<key>StandardErrorPath</key><string>__HOME__/agent.err</string>"
                 "</dict>");
    // Brings in the ampersand, both angle brackets and both kinds of quotes.
    const std::string home = "/home/R&D <\"team\"> 'x'";
    const std::string node = "/opt/node&co/<bin>/node";
    // Looks escaped already, yet has to be taken literally: its ampersand is escaped once more on
    // the way in, and reading must undo exactly one level. The end holds the sequence that closes
    // a CDATA section.
    const std::string repo = "/src/a&amp;b]]>";
    const std::string text = LaunchAgentPlist::render(templateText, "cz.r&d.tessaline", home, node, repo);
    EXPECT_NE(text.find("<string>cz.r&amp;d.tessaline</string>"), std::string::npos);
    // Built from the raw values, so any escape left in the parsed text, or undone twice, shows as
    // a difference.
    const Program expected{node, repo + "/bin/tessaline", home + "/bin:" + node, home + "/agent.err"};
    EXPECT_EQ(LaunchAgentPlist::parse(text), expected);
    // Here libplist reads the escaped XML first, so the escaping has to hold for its reader as
    // well.
    EXPECT_EQ(LaunchAgentPlist::parse(binaryOf(text)), expected);
}

TEST(LaunchAgentPlist, ReplacesPlaceholdersInOrderAndEveryOccurrence) {
    // The text need not be a property list: render without a notify program accepts plain text and
    // returns it unchanged.
    EXPECT_EQ(LaunchAgentPlist::render("no placeholders here", "l", "h", "n", "r"), "no placeholders here");
    EXPECT_EQ(LaunchAgentPlist::render("__HOME__:__HOME__", "l", "/h", "n", "r"), "/h:/h");
    // Placeholders are matched with their case, so the lower-case one stays.
    EXPECT_EQ(LaunchAgentPlist::render("__label__ __LABEL__", "l", "h", "n", "r"), "__label__ l");
    // A value holding a later placeholder is replaced again; an earlier one is not.
    EXPECT_EQ(LaunchAgentPlist::render("__LABEL__", "__REPO__", "h", "n", "/r"), "/r");
    // Labels are filled in before the repository, so a label placeholder that arrives with the
    // repository's value comes too late to be replaced.
    EXPECT_EQ(LaunchAgentPlist::render("__REPO__", "l", "h", "n", "__LABEL__"), "__LABEL__");
}

TEST(LaunchAgentPlist, AddsTheNotifyProgramToTheAgentsEnvironment) {
    // Every XML special character, and a placeholder that must stay as it is.
    const std::string app = "/opt/R&D <\"x\"> 'y'/__HOME__/current/bin/tessaline";
    // There is no EnvironmentVariables key at all here, so render has to add the dictionary along
    // with the entry.
    const std::string withoutEnvironment =
        plistXML("\n<dict>\n  <key>Label</key><string>__LABEL__</string>\n  " +
                 arguments({"__NODE__", "__REPO__/bin/tessaline"}) + "\n</dict>");
    // The line break after the key means that its value cannot be expected right behind it.
    const auto withEnvironment = [](const std::string& environment) {
        return plistXML("<dict>" + arguments({"__NODE__", "__REPO__/bin/tessaline"}) +
                        "<key>EnvironmentVariables</key>\n" + environment + "</dict>");
    };
    const struct {
        const char* name;
        std::string templateText;
        // The PATH that must come out with the notify program added: the template's own, or none
        // where the template names none. The addition may not disturb it.
        std::optional<std::string> path;
        std::optional<std::string> ownApp; // what the template alone names
    } cases[] = {
        {"the bot's template", fixture("tessaline.plist.example"),
         "/home/jana/.local/bin:/usr/local/bin:/usr/bin:/bin", std::nullopt},
        {"an empty environment", withEnvironment("<dict></dict>"), std::nullopt, std::nullopt},
        {"an empty environment in one tag", withEnvironment("<dict/>"), std::nullopt, std::nullopt},
        {"no environment", withoutEnvironment, std::nullopt, std::nullopt},
        // The key may appear once: the program's path takes the template's place.
        {"a template naming it",
         withEnvironment("<dict><key>PATH</key><string>/usr/bin</string>"
                         "<key>TESSA_NOTIFY_APP</key>\n<string>__HOME__/app</string>"
                         "<key>HOME</key><string>__HOME__</string></dict>"),
         "/usr/bin", "/home/jana/app"},
        {"a template naming it empty", withEnvironment("<dict><key>TESSA_NOTIFY_APP</key><string/></dict>"),
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::string text = LaunchAgentPlist::render(c.templateText, "cz.jana.tessaline", "/home/jana",
                                                          "/usr/bin/node", "/home/jana/src/tessaline", app);
        // Both forms are parsed, so the inserted entry has to be valid for libplist too, not just
        // for parse.
        for (const std::string& bytes : {text, binaryOf(text)}) {
            const Program program = LaunchAgentPlist::parse(bytes);
            // If the program's path went in before the placeholders were filled, its __HOME__
            // would turn into the home folder and this would fail.
            EXPECT_EQ(program.notifyApp, app) << c.name;
            EXPECT_EQ(program.path, c.path) << c.name;
            // Shows that the arguments came through the insertion unchanged.
            EXPECT_TRUE(program.runs("/home/jana/src/tessaline/bin/tessaline", "/usr/bin/node")) << c.name;
        }
        // Without a program the template is only filled in.
        const std::string plain = LaunchAgentPlist::render(c.templateText, "cz.jana.tessaline", "/home/jana",
                                                           "/usr/bin/node", "/home/jana/src/tessaline");
        // An empty string in the template is kept apart from a missing key: the one gives "", the
        // other no value.
        EXPECT_EQ(LaunchAgentPlist::parse(plain).notifyApp, c.ownApp) << c.name;
        // An empty program counts as none given: the result equals the plain one byte for byte, so
        // no empty entry is added.
        EXPECT_EQ(LaunchAgentPlist::render(c.templateText, "cz.jana.tessaline", "/home/jana", "/usr/bin/node",
                                           "/home/jana/src/tessaline", ""),
                  plain)
            << c.name;
    }
    // In the template's own layout, first in its environment.
    const std::string text = LaunchAgentPlist::render(fixture("tessaline.plist.example"), "l", "/h", "/n",
                                                      "/r", "/opt/tessaline/current/bin/tessaline");
    // The comparison includes whitespace: the new key and its value are indented by four spaces,
    // as PATH is, each on its own line.
    EXPECT_NE(text.find("<key>EnvironmentVariables</key>\n  <dict>\n    <key>TESSA_NOTIFY_APP</key>\n"
                        "    <string>/opt/tessaline/current/bin/tessaline</string>\n    <key>PATH</key>"),
              std::string::npos)
        << text;
}

TEST(LaunchAgentPlist, ReadsOnlyTheKeysItNeeds) {
    const auto parsed = [](const std::string& body) { return LaunchAgentPlist::parse(plistXML(body)); };
    // Four arguments: the first two count.
    EXPECT_EQ(parsed("<dict>" + arguments({"/n", "/s", "tick", "--x"}) + "</dict>"),
              (Program{"/n", "/s", std::nullopt, std::nullopt}));
    // An environment without PATH, or with a value of another type, gives no path.
    EXPECT_EQ(parsed("<dict>" + arguments({"/n", "/s"}) +
                     "<key>EnvironmentVariables</key><dict><key>HOME</key><string>/h</string></dict></dict>")
                  .path,
              std::nullopt);
    // One integer among the values discards the whole environment, so even the valid PATH of /bin
    // is not reported.
    EXPECT_EQ(parsed("<dict>" + arguments({"/n", "/s"}) +
                     "<key>EnvironmentVariables</key><dict><key>PATH</key><string>/bin</string>"
                     "<key>N</key><integer>1</integer></dict></dict>")
                  .path,
              std::nullopt);
    // An empty PATH is a value of its own and differs from a missing one.
    EXPECT_EQ(parsed("<dict>" + arguments({"/n", "/s"}) +
                     "<key>EnvironmentVariables</key><dict><key>PATH</key><string></string></dict></dict>")
                  .path,
              "");
    // Optional keys of the wrong type are passed over without an error. A dictionary in place of
    // the array, or a text in place of the boolean, would have been read.
    EXPECT_EQ(parsed("<dict>" + arguments({"/n", "/s"}) +
                     "<key>EnvironmentVariables</key><array/><key>StandardErrorPath</key><true/></dict>"),
              (Program{"/n", "/s", std::nullopt, std::nullopt}));
}

TEST(LaunchAgentPlist, ErrorTexts) {
    // The first text is for bytes that do not give a dictionary, the second for a dictionary whose
    // arguments cannot be used.
    const std::string dictionary = "not a property list dictionary";
    const std::string argumentsError = "ProgramArguments must list node and the bot script";
    // The argument list needs at least two entries and nothing but strings: a boolean in third
    // place spoils it, although only the first two are used. The last case is one byte over the
    // limit and holds only spaces, which are no dictionary either; getting the size text shows
    // that the size is checked first.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"", dictionary},
        {"hello", dictionary},
        {"bplist00 torn", dictionary},
        {plistXML("<array><string>/n</string><string>/s</string></array>"), dictionary},
        {plistXML("<string>x</string>"), dictionary},
        {plistXML("<dict><key>A</key><string>x</strin></dict>"), dictionary},
        {plistXML("<dict/>"), argumentsError},
        {plistXML("<dict>" + arguments({"/usr/bin/node"}) + "</dict>"), argumentsError},
        {plistXML("<dict><key>ProgramArguments</key><string>/n /s</string></dict>"), argumentsError},
        {plistXML("<dict><key>ProgramArguments</key><array><string>/n</string><integer>2</integer>"
                  "</array></dict>"),
         argumentsError},
        {plistXML("<dict><key>ProgramArguments</key><array><string>/n</string><string>/s</string>"
                  "<true/></array></dict>"),
         argumentsError},
        {std::string(LaunchAgentPlist::maxSize + 1, ' '), "property list too large"},
    };
    // The text shown on failure is cut to 200 bytes, as one case is larger than maxSize.
    for (const auto& c : cases)
        EXPECT_EQ(parseErrorOf(c.bytes), c.error) << c.bytes.substr(0, 200);
    // The same rule on arguments holds for a list in binary form.
    EXPECT_EQ(parseErrorOf(binaryOf(plistXML("<dict>" + arguments({"/n"}) + "</dict>"))), argumentsError);
    const std::string binary = binaryOf(plistXML("<dict>" + arguments({"/n", "/s"}) + "</dict>"));
    // A binary list ends in a 32-byte trailer that says where its objects are. Dropping ten bytes
    // tears it, so the header alone does not make a list.
    EXPECT_EQ(parseErrorOf(binary.substr(0, binary.size() - 10)), dictionary);
}

// An array takes three bytes, a marker and a two-byte reference, and its entry in the offset table
// two more, hence the division by five. The 40 bytes set aside are the 8-byte header and the
// 32-byte trailer.
TEST(LaunchAgentPlist, DeeplyNestedBinaryListWithinTheLimitIsRefusedCleanly) {
    // Arrays nested as deep as the size bound allows: each holds the next.
    const std::uint32_t objects = (LaunchAgentPlist::maxSize - 40) / 5;
    std::string bytes = "bplist00";
    // Binary lists store numbers with the high byte first: 258 becomes the bytes 1 and 2. Object
    // numbers and offsets both go through here, so they have to stay below 65536.
    auto big16 = [&bytes](std::uint32_t value) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xff);
    };
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < objects; ++i) {
        // Noted before the object is written, so it points at the marker: object i starts at 8 +
        // 3i, the third one at 14.
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        if (i + 1 < objects) {
            // The low half of the marker is the number of entries: one here, so a single reference
            // follows, to the next array.
            bytes += '\xA1';
            big16(i + 1);
        } else {
            // An array without entries ends the chain, so no reference points past the last
            // object.
            bytes += '\xA0';
        }
    }
    // Taken after the last object and before the table itself is appended.
    const auto tableOffset = bytes.size();
    for (auto offset : offsets)
        big16(offset);
    // The trailer starts here: six zero bytes, two sizes and three eight-byte numbers, 32 bytes
    // together.
    bytes += std::string(6, '\0');
    bytes += '\x02'; // offset size
    bytes += '\x02'; // object reference size
    auto big64 = [&bytes](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    };
    // The order is fixed by the format: number of objects, number of the top object, start of the
    // offset table. Object 0 is the outermost array.
    big64(objects);
    big64(0);
    big64(tableOffset);
    // A larger list would be refused for its size and the nesting never reached. The sum is 5n +
    // 38 bytes for n objects, at most two below maxSize.
    ASSERT_LE(bytes.size(), LaunchAgentPlist::maxSize);
    // The top object is an array, so this error is due in any case. What counts is that parse gets
    // as far as reporting it, whatever the depth.
    EXPECT_EQ(parseErrorOf(bytes), "not a property list dictionary");
}

// Lists no well-behaved writer makes: each is no property list here, at once
// and without touching more memory than the list's own size suggests.
TEST(LaunchAgentPlist, HostileListsAreNoPropertyLists) {
    using tessaline::testing::BinaryPlist;
    using Members = std::vector<std::pair<BinaryPlist::Ref, BinaryPlist::Ref>>;
    using namespace std::string_view_literals;
    // node and script, then `extra` members.
    const auto binary = [](const std::function<Members(BinaryPlist&)>& extra,
                           std::function<BinaryPlist::Ref(BinaryPlist&)> node = nullptr) {
        // References belong to the list that made them, so the callbacks receive this b and create
        // their objects in it.
        BinaryPlist b;
        Members members{{b.ascii("ProgramArguments"),
                         b.array({node ? node(b) : b.ascii("/usr/bin/node"), b.ascii("/r/bin/tessaline")})}};
        // Extra members follow the valid arguments, so a repeated key comes second.
        for (const auto& member : extra(b))
            members.push_back(member);
        return b.bytes(b.dictionary(members));
    };
    const auto environment = [](std::function<BinaryPlist::Ref(BinaryPlist&)> key) {
        // The key maker is captured by value, because this inner function is called only after
        // environment has returned.
        return [key](BinaryPlist& b) {
            return Members{
                {b.ascii("EnvironmentVariables"), b.dictionary(Members{{key(b), b.ascii("/bin")}})}};
        };
    };
    // Each round wraps the previous object in an array that refers to it fanOut times. With depth
    // 20 and fan-out 2 the list holds 20 arrays and one boolean, but a reader that expands every
    // reference meets the boolean 2^20 times, over a million.
    const auto nested = [](int depth, int fanOut) {
        return [depth, fanOut](BinaryPlist& b) {
            BinaryPlist::Ref inner = b.boolean(true);
            for (int i = 0; i < depth; ++i)
                inner = b.array(std::vector<BinaryPlist::Ref>(fanOut, inner));
            return Members{{b.ascii("Nested"), inner}};
        };
    };
    // The sv and s suffixes matter: they keep the length of the literal, while a plain literal
    // would end at its first NUL and the case would test something else.
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"a NUL inside an environment key (UTF-16)",
         binary(environment([](BinaryPlist& b) { return b.utf16(u"PA\0TH"sv); }))},
        {"a NUL inside an environment key (ASCII)",
         binary(environment([](BinaryPlist& b) { return b.ascii("PA\0TH"sv); }))},
        {"a key that is not a text", binary(environment([](BinaryPlist& b) { return b.integer(1); }))},
        {"a NUL inside node's path", binary([](BinaryPlist&) { return Members{}; },
                                            [](BinaryPlist& b) { return b.ascii("/usr/bin/no\0de"sv); })},
        {"a lone surrogate in node's path", binary([](BinaryPlist&) { return Members{}; },
                                                   [](BinaryPlist& b) { return b.utf16(u"/usr/\xDC00"); })},
        {"the arguments twice", binary([](BinaryPlist& b) {
             // The first list is valid and the second empty. Neither may win: the repeated key
             // makes the whole list unreadable.
             return Members{{b.ascii("ProgramArguments"), b.array({})}};
         })},
        {"arrays nested 40 deep", binary(nested(40, 1))},
        {"an array shared a million times", binary(nested(20, 2))},
        {"an array inside itself", binary([](BinaryPlist& b) {
             // The number is reserved before the array exists, so that the array can name itself
             // as its entry. A reader that follows references without a guard would never finish.
             const BinaryPlist::Ref loop = b.reserve();
             b.define(loop, b.arrayBytes({loop}));
             return Members{{b.ascii("Loop"), loop}};
         })},
        {"the arguments twice in XML",
         plistXML("<dict>" + arguments({"/n", "/s"}) + arguments({"/other", "/s"}) + "</dict>")},
        {"XML that is not UTF-8", plistXML("<dict>" + arguments({"/n\xc3", "/s"}) + "</dict>")},
        {"a NUL byte in XML", plistXML("<dict>" + arguments({"/n", "/s"}) +
                                       "<key>StandardErrorPath</key><string>/e\0rr</string></dict>"s)},
        {"a reference to NUL in XML", plistXML("<dict>" + arguments({"/n", "/s"}) +
                                               "<key>EnvironmentVariables</key><dict><key>P&#x0;</key>"
                                               "<string>/bin</string></dict></dict>")},
    };
    for (const auto& c : cases) {
        // One text for all cases: even the faults in the arguments are reported as a broken list,
        // not with the error about ProgramArguments.
        EXPECT_EQ(tessaline::testing::promptly(c.name, [&] { return parseErrorOf(c.bytes); }),
                  "not a property list dictionary")
            << c.name;
    }
}

// The checks leave alone what writers make: texts in UTF-16 with characters
// beyond the BMP, an object shared by several references.
TEST(LaunchAgentPlist, ReadsBinaryListsWithUTF16AndSharedTexts) {
    using tessaline::testing::BinaryPlist;
    BinaryPlist b;
    // The last character lies beyond the BMP and takes a surrogate pair in UTF-16, which must be
    // joined into one character of four UTF-8 bytes. A lone half is refused above.
    const BinaryPlist::Ref shared = b.utf16(u"/home/j\u00e1na/\U0001F600");
    // The shared text is referred to three times, without a loop, which is valid. The number and
    // the boolean at the end are of types the Program does not use.
    const BinaryPlist::Ref plist =
        b.dictionary({{"ProgramArguments",
                       b.array({b.ascii("/usr/bin/node"), b.ascii("/r/bin/tessaline"), b.ascii("tick")})},
                      {"EnvironmentVariables", b.dictionary({{"PATH", shared}, {"HOME", shared}})},
                      {"StandardErrorPath", shared},
                      {"StartInterval", b.integer(600)},
                      {"RunAtLoad", b.boolean(true)}});
    EXPECT_EQ(LaunchAgentPlist::parse(b.bytes(plist)),
              (Program{"/usr/bin/node", "/r/bin/tessaline", "/home/j\u00e1na/\U0001F600",
                       "/home/j\u00e1na/\U0001F600"}));
}

TEST(LaunchAgentPlist, ReadsFilesAndRefusesOversizedOnes) {
    const TemporaryFile good(
        binaryOf(plistXML("<dict>" + arguments({"/n", "/a/b/bin/tessaline"}) + "</dict>")));
    // Dropping bin/tessaline from the script leaves /a/b, which shows that read passes the file's
    // bytes on to the same parsing.
    EXPECT_EQ(LaunchAgentPlist::read(good.path()).repoPath(), "/a/b");

    // One byte over the limit. The file can be opened, so the refusal is a ParseError and not a
    // file system error.
    const TemporaryFile large(std::string(LaunchAgentPlist::maxSize + 1, ' '));
    EXPECT_THROW(LaunchAgentPlist::read(large.path()), ParseError);

    EXPECT_THROW(LaunchAgentPlist::read("/nonexistent/cz.jana.tessaline.plist"),
                 std::filesystem::filesystem_error);
    // A second call, because EXPECT_THROW does not hand out the exception and its code is wanted
    // here. That something is thrown is already established above.
    try {
        LaunchAgentPlist::read("/nonexistent/cz.jana.tessaline.plist");
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// Agent detection at start-up, switching the bot on and the onboarding check
// all read the list here: a pipe or a device in its place would hold them.
TEST(LaunchAgentPlist, APipeADeviceOrAHugeFileFailsAtOnce) {
    tessaline::testing::ScratchFolder folder;
    // The size is 4 GiB. The literal has to be a 64-bit one, since shifting a 32-bit number by 32
    // is undefined.
    const tessaline::testing::SpecialFiles files(folder.path("cz.jana.tessaline.plist"), 1ull << 32);
    for (const std::string& name : files.names()) {
        files.make(name);
        // The return type is spelled out because the branches return a literal and strings, from
        // which none could be deduced. Both kinds of exception become text, so one comparison
        // serves for all files.
        const std::string failure = tessaline::testing::promptly(name, [&]() -> std::string {
            try {
                LaunchAgentPlist::read(files.path());
                return "read";
            } catch (const ParseError& error) {
                return error.what();
            } catch (const std::filesystem::filesystem_error& error) {
                return error.code().message();
            }
        });
        // The oversized one is a regular file and fails on its size; the others are refused for
        // their kind. The text "read" would mean that the file was accepted.
        EXPECT_EQ(failure, name == "oversized" ? "property list too large" : "not a regular file") << name;
    }
}

TEST(LaunchAgentPlist, ProgramPaths) {
    // Two components are dropped from the end. A trailing slash does not count as one, and doubled
    // slashes inside the part that stays are kept. The root is its own parent, so /tessaline gives
    // /, and a relative path that runs out gives a dot.
    const struct {
        std::string script;
        std::string repo;
    } cases[] = {
        {"/a/b/bin/tessaline", "/a/b"},
        {"/a/b/bin/tessaline/", "/a/b"},
        {"/a//b//bin/tessaline", "/a//b"},
        {"/bin/tessaline", "/"},
        {"/tessaline", "/"},
        {"bin/tessaline", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Program{"/n", c.script, {}, {}}.repoPath()), c.repo) << c.script;

    const Program program{"/usr/bin/node", "/a/b/bin/tessaline", {}, {}};
    // Script and node both have to match; the next line changes node alone and is refused.
    EXPECT_TRUE(program.runs("/a/b/bin/tessaline", "/usr/bin/node"));
    EXPECT_FALSE(program.runs("/a/b/bin/tessaline", "/usr/local/bin/node"));
    // Paths are compared as text: this one leads to the same script, but the dots are not
    // resolved.
    EXPECT_FALSE(program.runs("/a/b/bin/../bin/tessaline", "/usr/bin/node"));
}

TEST(LaunchAgentPlist, JobRunningNeedsAPidLine) {
    EXPECT_TRUE(LaunchAgentPlist::jobRunning(fixture("launchctl-list-running.txt")));
    EXPECT_FALSE(LaunchAgentPlist::jobRunning(fixture("launchctl-list-idle.txt")));
    // Empty output counts as a job that is not running, not as an error.
    EXPECT_FALSE(LaunchAgentPlist::jobRunning(""));
    // Blank lines are skipped, and spaces and tabs before the entry do not matter, nor does a line
    // end with a carriage return.
    EXPECT_TRUE(LaunchAgentPlist::jobRunning("\n\n \t \"PID\" = 1;\r\n"));
    // The spaces around the equals sign are part of what is looked for.
    EXPECT_FALSE(LaunchAgentPlist::jobRunning("\"PID\"=4242;"));
    // The entry has to begin its line; behind another one it is not found.
    EXPECT_FALSE(LaunchAgentPlist::jobRunning("\"LastExitStatus\" = 0; \"PID\" = 4242;"));
    // A carriage return before the entry is not skipped as a space or tab would be.
    EXPECT_FALSE(LaunchAgentPlist::jobRunning("\r\"PID\" = 4242;"));
    // Both ends are trimmed: an entry with no value left after the trim is no PID.
    EXPECT_FALSE(LaunchAgentPlist::jobRunning("\t\"PID\" = \t\n"));
}
