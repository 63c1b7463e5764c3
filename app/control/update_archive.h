// Unpacking a downloaded release: a gzip-compressed tar (ustar, with pax or
// GNU long names) holding one top folder. Only plain files, folders and
// symbolic links that stay inside the folder are unpacked; anything else
// refuses the whole archive.
//
// The reader keeps the folders it has made so far, so each entry costs time
// in proportion to its own name, and it writes only through descriptors
// relative to the destination folder. It needs Qt Core and zlib alone: the
// release signer checks archives with the same code.
#pragma once

#include <QString>

#include <optional>
#include <stop_token>

namespace tessaline::UpdateArchive {

// The largest release archive the application downloads; the release signer
// signs none larger.
constexpr qint64 maxDownloadBytes = qint64(512) << 20;

struct Limits {
    qint64 maxBytes = qint64(2) << 30;  // all files together, unpacked
    int maxEntries = 100000;            // entries, folders made for them included
    int maxDepth = 64;                  // folders in a name below the top folder
};

struct Options {
    Limits limits;
    // When not empty, the archive's top folder must be exactly this (the
    // version the feed names).
    QString expectedTopFolder;
    // Asked at every block: a stopped read ends with a refusal.
    std::stop_token stop;
};

struct Outcome {
    std::optional<QString> refusal;  // a Czech text saying why; nothing when it worked
    QString topFolder;               // the archive's one top folder, once read
};

// Reads the archive from the descriptor `archive` (at its start). With
// `destination` (a descriptor of an existing, empty folder that only this
// user can write) it unpacks into it, dropping the top folder; with -1 it only
// checks the whole archive and writes nothing. After a refusal the caller
// removes the destination (it may hold a part).
//
// Refused: absolute paths, "..", entries outside the one top folder, a top
// folder other than the expected one, names deeper than the limit or longer
// than PATH_MAX, names or link targets holding NUL, extended-header values
// that are not UTF-8, symbolic links that point outside it or are written
// through, hard links, devices and pipes, duplicates, a torn or corrupt
// archive, more than the limits.
Outcome read(int archive, int destination, const Options& options);

// The same by paths (the destination must exist and be empty).
std::optional<QString> unpack(const QString& archive, const QString& destination, Limits limits = {});

// The text of a read that was stopped.
QString stoppedMessage();

} // namespace tessaline::UpdateArchive
