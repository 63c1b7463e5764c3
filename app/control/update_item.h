// One release as the update feed describes it (Qt Core only, so that the
// feed and archive readers build without the network stack).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tessaline {

struct UpdateItem {
    QString version;          // the release's version, compared with ours
    QString displayVersion;   // shown to the user (the short version when the feed has one)
    QUrl downloadUrl;         // https only
    qint64 length = 0;        // bytes, as the feed states
    QByteArray edSignature;   // the raw 64-byte Ed25519 signature of the download
};

} // namespace tessaline
