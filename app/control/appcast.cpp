/*
 * Turns an RSS update feed into a list of releases and picks the newest one above the running
 * version. parse walks the XML token by token and gathers an item's raw text in a Draft; at the
 * item's end tag finish checks and converts it, or drops it without failing the feed.
 * versionNumbers is the one reading of a version: finish filters with it and compareVersions
 * orders with it, so an item that parse returns has a comparable version. A refusal discards the
 * items gathered so far and returns the text alternative of the variant.
 */
#include "control/appcast.h"

#include <QXmlStreamReader>

#include <charconv>

namespace tessaline::Appcast {

namespace {

// Both limits are inclusive: depth 32 and item 1000 pass, the next one refuses the whole feed. In
// the usual layout rss is at depth 1, channel 2, item 3 and enclosure 4. Items that finish later
// drops count as well.
constexpr int maxDepth = 32;
constexpr int maxItems = 1000;

// The item being read, kept as raw text because its elements and its enclosure may come in either
// order. An empty string means "not given yet", which lets an element fill the gap.
struct Draft {
    QString version;
    QString shortVersion;
    QString url;
    QString length;
    QString signature;
    bool hasEnclosure = false;
    bool otherSystem = false;
};

// Compares the URI, so the feed may bind any prefix to it. The parameter hides the constant of the
// same name, hence the qualified Appcast::namespaceUri.
bool isOurs(QStringView namespaceUri) {
    return namespaceUri == QLatin1String(Appcast::namespaceUri);
}

// A missing enclosure, another system, an unreadable version or an unusable address drops the
// item. A bad length or signature leaves a default in its own field and the item stays.
std::optional<UpdateItem> finish(const Draft& draft) {
    if (!draft.hasEnclosure || draft.otherSystem) return std::nullopt;
    UpdateItem item;
    item.version = draft.version.trimmed();
    if (!versionNumbers(item.version)) return std::nullopt;
    item.displayVersion = draft.shortVersion.trimmed().isEmpty() ? item.version : draft.shortVersion.trimmed();
    item.downloadUrl = QUrl(draft.url.trimmed(), QUrl::StrictMode);
    if (!item.downloadUrl.isValid() || item.downloadUrl.isRelative()) return std::nullopt;
    const QByteArray length = draft.length.trimmed().toLatin1();
    qint64 bytes = 0;
    // The whole text must be one positive number: "12345678" gives 12345678, while "12 MB", "-5",
    // an overflow or an empty text gives 0.
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    item.length = (error == std::errc() && end == length.data() + length.size() && bytes > 0) ? bytes : 0;
    const QByteArray encoded = draft.signature.trimmed().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) item.edSignature = *decoded;
    return item;
}

QString refused(const QString& why) {
    return QStringLiteral("Zdroj aktualizací nelze přečíst: %1").arg(why);
}

} // namespace

std::optional<std::vector<unsigned long long>> versionNumbers(const QString& version) {
    const QString trimmed = version.trimmed();
    // Measured before the leading v is removed, so the v counts towards the limit.
    if (trimmed.size() > maxVersionLength) return std::nullopt;
    QByteArray text = trimmed.toLatin1();
    if (text.startsWith('v') || text.startsWith('V')) text.remove(0, 1);
    if (text.isEmpty()) return std::nullopt;
    std::vector<unsigned long long> numbers;
    for (const QByteArray& part : text.split('.')) {
        unsigned long long number = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // from_chars stops at the first character that is no digit, so the end must be reached:
        // "1.4b" stops before the b and is refused. So are "1." for its empty last part and a
        // number too large for the type.
        if (part.isEmpty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        numbers.push_back(number);
        if (numbers.size() > size_t(maxVersionParts)) return std::nullopt;
    }
    return numbers;
}

// Orders by number, not by text: "1.10" is above "1.9" because 10 > 9. An unreadable version
// becomes an empty list and so ranks like "0".
int compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a).value_or(std::vector<unsigned long long>{});
    const auto right = versionNumbers(b).value_or(std::vector<unsigned long long>{});
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const unsigned long long x = i < left.size() ? left[i] : 0;
        const unsigned long long y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::variant<QList<UpdateItem>, QString> parse(const QByteArray& document) {
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(true);
    QList<UpdateItem> items;
    std::optional<Draft> draft;
    bool sawRss = false;
    int depth = 0;
    int itemCount = 0;
    QString* text = nullptr;  // the element of the item whose text is being read

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // A DTD stands before the root element, so parsing ends before an entity it declares could
        // be expanded.
        case QXmlStreamReader::DTD:
            return refused(QStringLiteral("obsahuje deklaraci DTD."));
        case QXmlStreamReader::EntityReference:
            return refused(QStringLiteral("odkazuje na neznámou entitu."));
        case QXmlStreamReader::StartElement: {
            if (++depth > maxDepth) return refused(QStringLiteral("je vnořený příliš hluboko."));
            const auto name = reader.name();
            if (depth == 1) {
                if (name != QLatin1String("rss") || !reader.namespaceUri().isEmpty())
                    return refused(QStringLiteral("není kanál RSS."));
                sawRss = true;
            }
            // Any new element stops the collecting, so text inside or after a nested child is not
            // added. It also clears the pointer before draft is replaced below.
            text = nullptr;
            if (name == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                if (++itemCount > maxItems) return refused(QStringLiteral("uvádí příliš mnoho vydání."));
                draft = Draft{};
            } else if (draft && name == QLatin1String("enclosure") && reader.namespaceUri().isEmpty()) {
                const auto attributes = reader.attributes();
                Draft& d = *draft;
                // Attributes overwrite what elements gave earlier, and once set they keep later
                // elements out. An attribute that is absent leaves the element's value alone.
                d.hasEnclosure = true;
                d.url = attributes.value(QLatin1String("url")).toString();
                d.length = attributes.value(QLatin1String("length")).toString();
                for (const auto& attribute : attributes) {
                    if (!isOurs(attribute.namespaceUri())) continue;
                    const auto local = attribute.name();
                    if (local == QLatin1String("version")) d.version = attribute.value().toString();
                    else if (local == QLatin1String("shortVersionString")) d.shortVersion = attribute.value().toString();
                    else if (local == QLatin1String("edSignature")) d.signature = attribute.value().toString();
                    else if (local == QLatin1String("os")) d.otherSystem = attribute.value() != QLatin1String("linux");
                }
            } else if (draft && isOurs(reader.namespaceUri())) {
                // Item elements only fill in what the enclosure leaves out.
                if (name == QLatin1String("version") && draft->version.isEmpty()) text = &draft->version;
                else if (name == QLatin1String("shortVersionString") && draft->shortVersion.isEmpty())
                    text = &draft->shortVersion;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Appended, since the reader may deliver one element's text in several pieces.
            if (text) text->append(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            // Cleared before draft.reset(), as it may point into the draft.
            text = nullptr;
            if (draft && reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                if (auto item = finish(*draft)) items.append(*item);
                draft.reset();
            }
            break;
        default:
            break;
        }
    }
    // A feed cut off midway ends the loop with an error, so its complete items are not returned
    // either.
    if (reader.hasError())
        return refused(QStringLiteral("není platné XML (řádek %1).").arg(reader.lineNumber()));
    if (!sawRss) return refused(QStringLiteral("není kanál RSS."));
    return items;
}

std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const QString& currentVersion) {
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0) continue;
        // Strictly greater, so of equal versions such as "1.4" and "1.4.0" the first in the feed
        // is kept.
        if (!best || compareVersions(item.version, best->version) > 0) best = item;
    }
    return best;
}

} // namespace tessaline::Appcast
