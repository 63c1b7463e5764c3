// The update feed: an RSS "appcast" listing the application's releases, and
// the versions it names.
//
// Each release is an <item> of the channel. Its enclosure carries the
// download, the usual appcast names in the namespace
// http://www.andymatuschak.org/xml-namespaces/sparkle (prefix "sparkle"):
//
//   <item>
//     <title>Tessaline 1.4.0</title>
//     <sparkle:version>1.4.0</sparkle:version>                       (or the enclosure's attribute)
//     <sparkle:shortVersionString>1.4</sparkle:shortVersionString>   (optional, shown to the user)
//     <enclosure url="https://…/tessaline-linux-x86_64.tar.gz"
//                length="12345678"
//                type="application/octet-stream"
//                sparkle:version="1.4.0"
//                sparkle:shortVersionString="1.4"
//                sparkle:edSignature="<base64 of the 64-byte Ed25519 signature>"
//                sparkle:os="linux"/>                                  (optional)
//   </item>
//
// Enclosure attributes win over the item's elements. An enclosure for another
// system (sparkle:os other than "linux") is passed over.
#pragma once

#include "control/update_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace tessaline::Appcast {

inline constexpr char namespaceUri[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// The longest version the updater takes (it names a folder of the install).
inline constexpr int maxVersionLength = 64;
inline constexpr int maxVersionParts = 8;

// The numbers of a dotted version ("1.4.0", "v2.10"); absent for anything
// else (an empty part, a letter, a suffix, more than maxVersionParts parts,
// more than maxVersionLength characters).
std::optional<std::vector<unsigned long long>> versionNumbers(const QString& version);

// <0, 0, >0 like strcmp; missing trailing parts count as 0 ("1.2" == "1.2.0").
// Both must be versions (versionNumbers).
int compareVersions(const QString& a, const QString& b);

// The items of a feed, or a Czech text saying why it was refused: a document
// that is torn, not an RSS feed, declares a DTD or entities, nests too deep or
// lists too many items. Items without a usable version or enclosure are left
// out (the others still count).
std::variant<QList<UpdateItem>, QString> parse(const QByteArray& document);

// The newest item strictly newer than `currentVersion`; absent when none is.
std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const QString& currentVersion);

} // namespace tessaline::Appcast
