// Unpacking a downloaded release: a gzip-compressed tar (ustar, with pax or
// GNU long names) holding one top folder. Only plain files, folders and
// symbolic links that stay inside the folder are unpacked; anything else
// refuses the whole archive.
#pragma once

#include <QString>

#include <optional>

namespace tessaline::UpdateArchive {

struct Limits {
    qint64 maxBytes = qint64(2) << 30;  // all files together, unpacked
    int maxEntries = 100000;
};

// Unpacks `archive` into the existing, empty folder `destination`, dropping
// the archive's top folder. Nothing when it worked, else a Czech text saying
// why; the caller then removes `destination` (it may hold a part).
//
// Refused: absolute paths, "..", entries outside the one top folder,
// symbolic links that point outside it or are written through, hard links,
// devices and pipes, duplicates, a torn or corrupt archive, more than the
// limits.
std::optional<QString> unpack(const QString& archive, const QString& destination, Limits limits = {});

} // namespace tessaline::UpdateArchive
