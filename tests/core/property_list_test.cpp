// The shared reader of property lists: a key twice in one dictionary is
// refused alike in XML and binary form, however the XML spells the key.
#include "core/property_list.h"

#include "binary_plist.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaline;

namespace {

std::string xml(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           root + "</plist>\n";
}

std::string errorOf(const std::string& bytes) {
    try {
        PropertyList::parse(bytes);
        return "read";
    } catch (const PropertyList::Error& error) {
        return error.what();
    }
}

TEST(PropertyList, AKeyTwiceIsRefusedInXmlAsInBinary) {
    using tessaline::testing::BinaryPlist;
    BinaryPlist b;
    const std::string binary = b.bytes(b.dictionary(
        {{"Label", b.ascii("cz.first")}, {"RunAtLoad", b.boolean(true)}, {"Label", b.ascii("cz.second")}}));
    EXPECT_EQ(errorOf(binary), "Label: the key appears twice");

    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"the same key twice",
         xml("<dict><key>Label</key><string>cz.first</string><key>RunAtLoad</key><true/>"
             "<key>Label</key><string>cz.second</string></dict>"),
         "Label: the key appears twice"},
        {"spelled with a character reference",
         xml("<dict><key>Label</key><string>cz.first</string><key>La&#98;el</key><string>x</string></dict>"),
         "Label: the key appears twice"},
        {"spelled with an entity, CDATA and a comment",
         xml("<dict><key>a&amp;b</key><string>1</string><key>a<![CDATA[&]]>b</key><string>2</string>"
             "<key>a&amp;<!-- between -->b</key><string>3</string></dict>"),
         "#2: the key appears twice"},
        {"inside a nested dictionary",
         xml("<dict><key>ProgramArguments</key><array><string>/bin/true</string></array>"
             "<key>EnvironmentVariables</key><dict><key>PATH</key><string>/bin</string>"
             "<key>HOME</key><string>/h</string><key>PATH</key><string>/tmp</string></dict></dict>"),
         "EnvironmentVariables.PATH: the key appears twice"},
        {"inside a dictionary inside an array",
         xml("<dict><key>List</key><array><dict/><dict><key>x</key><true/><key>x</key><false/></dict>"
             "</array></dict>"),
         "List[1].x: the key appears twice"},
        {"twice with a dictionary the second replaces",
         xml("<dict><key>Sub</key><dict><key>a</key><true/></dict><key>Sub</key><dict/></dict>"),
         "Sub: the key appears twice"},
        {"a key without a value", xml("<dict><key>Label</key><string>cz.a</string><key>Lost</key></dict>"),
         "a key without a value"},
        {"an empty root that more follows", xml("<dict/><key>Label</key><string>cz.a</string>"),
         "not a property list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.error) << c.name;
}

// However long the list, XML nested past the limit is refused before libplist
// builds its tree: libplist frees a tree by recursion, one call per level, so
// a few megabytes of open tags would end the process on its stack.
TEST(PropertyList, XmlNestedPastTheLimitIsRefusedWhateverItsLength) {
    std::string deep = "<plist>";
    for (std::size_t i = 0; i < (std::size_t(4) << 20) / 7; ++i)
        deep += "<array>";
    // The limit itself still reads: the root and 32 containers inside it.
    std::string limit = "<plist>";
    for (std::size_t i = 0; i <= PropertyList::maxDepth; ++i)
        limit += "<array>";
    for (std::size_t i = 0; i <= PropertyList::maxDepth; ++i)
        limit += "</array>";
    limit += "</plist>";
    EXPECT_EQ(errorOf(deep), "nested deeper than 32 levels");
    EXPECT_EQ(errorOf(limit), "read");
    EXPECT_EQ(errorOf(limit.substr(0, 7) + "<array>" + limit.substr(7, limit.size() - 15) + "</array></plist>"),
              "nested deeper than 32 levels");
}

// What writers make reads as before: comments, CDATA and references in keys
// and values, a document type with its own subset, empty dictionaries,
// attributes and spaces inside tags, a second list after the first.
TEST(PropertyList, XmlKeysInEveryFormReadAsTheirText) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!-- a comment with <dict> in it -->\n"
        "<!DOCTYPE plist [ <!ENTITY x \"<dict>\"> ]>\n<plist version=\"1.0\">\n"
        "<dict id=\"a>b\">\n  <key>Lab<!-- - -->el</key>\n  <string>cz.<![CDATA[<a>]]>&amp;</string>\n"
        "  <key>a&lt;b</key><dict/>\n  <key>Empty</key><string/>\n"
        "  <key>Env</key><dict ><key>K</key><string>v</string></dict >\n"
        "  <key>&#x1F600;</key><array><dict><key>x</key><integer>1</integer></dict></array>\n"
        "</dict>\n</plist>\n<plist><dict><key>Label</key><string>ignored</string></dict></plist>\n";
    const PropertyList::Value root = PropertyList::parse(text);
    ASSERT_EQ(root.kind, PropertyList::Value::Kind::dictionary);
    ASSERT_EQ(root.members.size(), 5u);
    EXPECT_EQ(root.member("Label")->text, "cz.<a>&");
    EXPECT_EQ(root.member("a<b")->kind, PropertyList::Value::Kind::dictionary);
    EXPECT_EQ(root.member("Empty")->text, "");
    EXPECT_EQ(root.member("Env")->member("K")->text, "v");
    EXPECT_EQ(root.member("\U0001F600")->items.at(0).member("x")->integer, 1u);
}

} // namespace
