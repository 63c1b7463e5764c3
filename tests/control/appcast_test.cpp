/*
 * Checks how an update feed is read, from comparing dotted version strings to turning an RSS
 * document into update items. Appcast::parse answers a variant that holds either the list of items
 * or a Czech reason as text, and each parse test asserts which of the two it got before looking
 * inside. The documents are built in memory, so nothing is fetched. The good feed goes on to
 * Appcast::newest with an installed version, which ties the parsed items back to the version
 * comparison.
 */
#include "control/appcast.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(AppcastVersions, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Missing trailing parts count as zero, so 1.2.0 equals 1.2, and a leading v of either case is
    // ignored. Parts compare as numbers: 2 is below 10, where text order would say the opposite.
    for (const Case& c : std::initializer_list<Case>{{"1.2.0", "1.2", 0},
                                                     {"v1.10", "1.9.9", 1},
                                                     {"0.1.0", "0.2.0", -1},
                                                     {"2", "10", -1},
                                                     {"V3.0.1", "v3.0.1", 0},
                                                     {"1.0.0.1", "1", 1}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int order = Appcast::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Folds the answer to its sign, so 7 becomes 1 and -3 becomes -1; the size of the result
        // is not part of the contract.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
    }
}

TEST(AppcastVersions, RefusesWhatIsNotDottedNumbers) {
    // A blank inside is refused, while the blanks around the text below are trimmed. The last
    // entry has nine parts: their count is limited, not just their form.
    for (const char* text : {"", "v", "1..2", "1.2-beta", ".1", "1.", "1.x", "1 .2", "-1", "1.2.3.4.5.6.7.8.9"})
        EXPECT_FALSE(Appcast::versionNumbers(QString::fromLatin1(text))) << text;
    EXPECT_EQ(*Appcast::versionNumbers(QStringLiteral(" v1.20.3 ")), (std::vector<unsigned long long>{1, 20, 3}));
}

QByteArray feed(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Tessaline</title>" +
           items + "</channel></rss>";
}

TEST(AppcastParse, ReadsEnclosureAttributesAndItemElements) {
    // Five items go in and two come out: the third is for another system, the fourth has no
    // numeric version and the fifth has nothing to download.
    const QByteArray document = feed(
        "<item><title>1.4</title><enclosure url=\"https://example.org/r/1.4/t.tar.gz\" length=\"123\" "
        "type=\"application/octet-stream\" sparkle:version=\"1.4.0\" sparkle:shortVersionString=\"1.4\" "
        "sparkle:edSignature=\"" +
        QByteArray(64, 'x').toBase64() +
        "\"/></item>"
        "<item><sparkle:version>1.3.0</sparkle:version><enclosure url=\"https://example.org/t.tar.gz\" "
        "length=\"9\"/></item>"
        "<item><enclosure url=\"https://example.org/mac.dmg\" length=\"9\" sparkle:version=\"9.0\" sparkle:os=\"macos\"/></item>"
        "<item><enclosure url=\"https://example.org/x\" length=\"9\" sparkle:version=\"nightly\"/></item>"
        "<item><sparkle:version>5.0</sparkle:version></item>");
    const auto parsed = Appcast::parse(document);
    ASSERT_TRUE(std::holds_alternative<QList<UpdateItem>>(parsed)) << std::get<QString>(parsed).toStdString();
    const auto& items = std::get<QList<UpdateItem>>(parsed);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].version, "1.4.0");
    EXPECT_EQ(items[0].displayVersion, "1.4");
    EXPECT_EQ(items[0].downloadUrl, QUrl("https://example.org/r/1.4/t.tar.gz"));
    EXPECT_EQ(items[0].length, 123);
    EXPECT_EQ(items[0].edSignature, QByteArray(64, 'x'));
    EXPECT_EQ(items[1].version, "1.3.0");
    EXPECT_EQ(items[1].displayVersion, "1.3.0");
    EXPECT_TRUE(items[1].edSignature.isEmpty());

    EXPECT_EQ(Appcast::newest(items, QStringLiteral("1.2"))->version, "1.4.0");
    // v1.4 equals 1.4.0, and an equal version is no update.
    EXPECT_FALSE(Appcast::newest(items, QStringLiteral("v1.4")));
}

TEST(AppcastParse, RefusesTornHostileAndForeignDocuments) {
    struct Case {
        const char* name;
        QByteArray document;
        const char* reason;
    };
    // Fully expanded, c would be 8 × 10 × 10 = 800 characters.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                              "<rss><channel><title>&c;</title></channel></rss>";
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"file:///etc/passwd\"><rss/>";
    // The torn feed is cut at 120 bytes, inside the rss start tag.
    for (const Case& c : std::initializer_list<Case>{
             {"torn", feed("<item><enclosure url=\"https://x\"").left(120), "není platné XML"},
             {"entity expansion", laughs, "DTD"},
             {"external DTD", external, "DTD"},
             {"undeclared entity", "<rss><channel><title>&x;</title></channel></rss>", "XML"},
             {"not RSS", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", "není kanál RSS"},
             {"empty", "", "není"},
             {"too deep", "<rss>" + QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40) + "</rss>",
              "hluboko"},
         }) {
        SCOPED_TRACE(c.name);
        const auto parsed = Appcast::parse(c.document);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).startsWith("Zdroj aktualizací nelze přečíst: "));
        EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(c.reason))) << std::get<QString>(parsed).toStdString();
    }
}

} // namespace
} // namespace tessaline
