/*
 * Unpacks a gzip-compressed tar archive into a folder and turns down what breaks its rules.
 * unpack() opens the archive and hands the descriptor to an Unpacker, whose run() pulls 512-byte
 * headers from a GzipStream, gathers the extension headers that describe the next entry, and
 * passes each finished entry on to be written. Headers, file data and padding come from one
 * forward-only stream, so each step must consume exactly its own bytes or the next header is read
 * from the wrong place. Helpers fail by throwing Refusal with a user message, which unpack()
 * catches and returns.
 */
#include "control/update_archive.h"

#include "core/isolated_text.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::UpdateArchive {

namespace {

// The tar unit: a header fills one block, and data is padded to a multiple of it.
constexpr size_t block = 512;
constexpr size_t maxPathBytes = 4096;
// Extension data is held in memory whole, unlike file data, so its size is capped.
constexpr size_t maxExtendedHeader = 64 * 1024;

// An outside name as shown in a message: printable, bounded, isolated.
QString shown(std::string_view name) {
    // The cut counts bytes, so it may split a UTF-8 character; fromUtf8 turns the broken end into
    // a replacement character.
    QString text = QString::fromUtf8(name.data(), qsizetype(std::min<size_t>(name.size(), 200)));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QChar(0xFFFD);
    return QString::fromStdString(isolated(text.toStdString()));
}

QString corrupt() {
    return QStringLiteral("Archiv aktualizace je poškozený.");
}

// Carries the finished user message. It does not derive from std::exception, so a handler for that
// type would not take it.
struct Refusal {
    QString message;
};

// Owns one descriptor and closes it once. A failed open may be stored too, so callers test get()
// after constructing. Copies are barred because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The decompressed bytes of a gzip file (members one after another).
class GzipStream {
public:
    explicit GzipStream(int fd) : fd_(fd) {
        std::memset(&z_, 0, sizeof z_);
        // Adding 16 to the window bits makes zlib expect a gzip wrapper rather than a zlib one.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw Refusal{corrupt()};
    }
    ~GzipStream() { inflateEnd(&z_); }
    // z_ points into input_, and zlib's internal state belongs to this one z_, so a copy would
    // share and then free it twice.
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Exactly `size` bytes; false at a clean end before the first byte.
    bool read(unsigned char* out, size_t size) {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(size);
        while (z_.avail_out > 0) {
            // Compressed bytes left from an earlier call are used up before the file is read
            // again.
            if (z_.avail_in == 0) {
                const ssize_t got = ::read(fd_, input_.data(), input_.size());
                if (got < 0) throw Refusal{corrupt()};
                if (got == 0) {
                    // End of file is acceptable only after a complete member and with nothing of
                    // this request delivered; a partly filled request means the archive was cut
                    // short.
                    if (z_.avail_out == size && ended_) return false;
                    throw Refusal{corrupt()};
                }
                z_.next_in = input_.data();
                z_.avail_in = static_cast<uInt>(got);
            }
            // The reset waits until more input is at hand. Done earlier, it would clear ended_ and
            // make a proper end of file look like a truncated member.
            if (ended_) {  // another member follows
                if (inflateReset(&z_) != Z_OK) throw Refusal{corrupt()};
                ended_ = false;
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with the bytes at hand; the loop
            // fetches more.
            if (status == Z_STREAM_END) ended_ = true;
            else if (status != Z_OK && status != Z_BUF_ERROR) throw Refusal{corrupt()};
        }
        return true;
    }

private:
    int fd_;
    z_stream z_;
    std::array<unsigned char, 64 * 1024> input_{};
    bool ended_ = false;
};

// A value that fills its field has no terminating NUL, hence strnlen. The view points into the
// header buffer and is valid only until the next header overwrites it.
std::string_view field(const unsigned char* header, size_t offset, size_t size) {
    const char* start = reinterpret_cast<const char*>(header) + offset;
    return {start, strnlen(start, size)};
}

// Reads a number stored as octal text: optional leading spaces, at least one digit, then only
// spaces or NULs. "0000644" gives 420. A set top bit marks the binary form used for numbers too
// large for octal, so it is refused as too big.
qint64 octal(const unsigned char* header, size_t offset, size_t size) {
    if (header[offset] & 0x80) throw Refusal{QStringLiteral("Archiv aktualizace je po rozbalení příliš velký.")};
    qint64 value = 0;
    size_t i = offset;
    const size_t end = offset + size;
    while (i < end && header[i] == ' ') ++i;
    bool any = false;
    for (; i < end && header[i] >= '0' && header[i] <= '7'; ++i) {
        // Tested before multiplying, so the value stays far below the qint64 limit.
        if (value > (qint64(1) << 50)) throw Refusal{corrupt()};
        value = value * 8 + (header[i] - '0');
        any = true;
    }
    for (; i < end; ++i)
        if (header[i] != ' ' && header[i] != 0) throw Refusal{corrupt()};
    if (!any) throw Refusal{corrupt()};
    return value;
}

bool checksumHolds(const unsigned char* header) {
    const qint64 stored = octal(header, 148, 8);
    qint64 sum = 0;
    // The checksum was computed with its own eight bytes, 148 to 155, taken as spaces, so they are
    // counted that way here instead of as stored.
    for (size_t i = 0; i < block; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
    return sum == stored;
}

// The parts of an entry's name with "." and empty parts dropped; refuses
// absolute names and "..".
std::vector<std::string> nameParts(const std::string& name) {
    if (name.empty() || name.size() > maxPathBytes) throw Refusal{corrupt()};
    if (name.front() == '/')
        throw Refusal{QStringLiteral("Archiv aktualizace obsahuje nepovolenou cestu: %1").arg(shown(name))};
    std::vector<std::string> parts;
    size_t start = 0;
    // "<=" lets the last part, which ends at the end of the name, go through the same checks.
    // "./app//bin/" yields app and bin.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            throw Refusal{QStringLiteral("Archiv aktualizace obsahuje nepovolenou cestu: %1").arg(shown(name))};
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

// A link target that stays inside the unpacked folder: relative, its ".."
// only at the start and no more of them than the link's own depth.
bool targetStaysInside(const std::string& target, size_t linkDepth) {
    if (target.empty() || target.front() == '/' || target.size() > maxPathBytes) return false;
    size_t ups = 0;
    bool descended = false;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string_view part(target.data() + start, slash - start);
        if (part == "..") {
            // After a named part, ".." might climb out of wherever a link led, so counting parts
            // would no longer tell the depth. "lib/../x" is therefore refused even though it looks
            // harmless.
            if (descended) return false;
            ++ups;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = slash + 1;
    }
    // For a link at a/b/link the depth is 2: "../../x" reaches the unpacked root and passes,
    // "../../../x" does not.
    return ups <= linkDepth;
}

// Pax records "<length> <key>=<value>\n".
void readPax(const std::string& data, std::string& path, std::string& linkPath, std::optional<qint64>& size) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t space = data.find(' ', at);
        if (space == std::string::npos) throw Refusal{corrupt()};
        size_t length = 0;
        for (size_t i = at; i < space; ++i) {
            // The cap on length is checked before each further digit, which keeps the
            // multiplication from overflowing.
            if (data[i] < '0' || data[i] > '9' || length > maxExtendedHeader) throw Refusal{corrupt()};
            length = length * 10 + size_t(data[i] - '0');
        }
        // The length counts the whole record, its own digits, the space and the line feed
        // included. "12 path=a/b\n" has 2 + 1 + 8 + 1 = 12 bytes. It must reach past the space,
        // stay within the data and end on the line feed.
        if (length <= space - at + 1 || at + length > data.size() || data[at + length - 1] != '\n')
            throw Refusal{corrupt()};
        const std::string record = data.substr(space + 1, at + length - space - 2);
        const size_t equals = record.find('=');
        if (equals == std::string::npos) throw Refusal{corrupt()};
        const std::string key = record.substr(0, equals);
        const std::string value = record.substr(equals + 1);
        // Keys other than these three are skipped, and a repeated key overwrites the earlier
        // value.
        if (key == "path") path = value;
        else if (key == "linkpath") linkPath = value;
        else if (key == "size") {
            qint64 bytes = 0;
            // Eighteen decimal digits always fit in a qint64.
            if (value.empty() || value.size() > 18) throw Refusal{corrupt()};
            for (char c : value) {
                if (c < '0' || c > '9') throw Refusal{corrupt()};
                bytes = bytes * 10 + (c - '0');
            }
            size = bytes;
        }
        at += length;
    }
}

// Walks the archive once, front to back, writing entries as they come. The descriptor stays the
// caller's and must remain open until run() has returned.
class Unpacker {
public:
    Unpacker(int archive, std::string destination, Limits limits)
        : stream_(archive), root_(std::move(destination)), limits_(limits) {}

    void run() {
        std::array<unsigned char, block> header{};
        std::string longName, longLink, paxPath, paxLink;
        std::optional<qint64> paxSize;
        int entries = 0;
        for (;;) {
            // A clean end of the stream is refused here as well: the archive must close with a
            // zero block, so one cut between two entries is noticed.
            if (!stream_.read(header.data(), block)) throw Refusal{corrupt()};
            if (std::all_of(header.begin(), header.end(), [](unsigned char c) { return c == 0; })) break;
            // Extension headers count too, so a long run of them also meets the limit.
            if (++entries > limits_.maxEntries)
                throw Refusal{QStringLiteral("Archiv aktualizace je po rozbalení příliš velký.")};
            if (!checksumHolds(header.data())) throw Refusal{corrupt()};
            // POSIX archives hold "ustar" and a NUL here, GNU ones "ustar" and a space; six bytes
            // are compared to tell them apart.
            const std::string_view magic = field(header.data(), 257, 6);
            const bool posix = magic == "ustar";
            if (!posix && magic != "ustar ") throw Refusal{corrupt()};

            const char type = char(header[156]);
            const qint64 headerSize = octal(header.data(), 124, 12);

            // Headers that describe the next entry.
            if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
                if (headerSize > qint64(maxExtendedHeader)) throw Refusal{corrupt()};
                const std::string data = readData(headerSize);
                // Values are kept until the next ordinary entry uses them. Global 'g' data is read
                // only to move past it. GNU long names end at their first NUL.
                if (type == 'x') readPax(data, paxPath, paxLink, paxSize);
                else if (type == 'L') longName = std::string(data.c_str());
                else if (type == 'K') longLink = std::string(data.c_str());
                continue;
            }

            // A pax size replaces the header's own. It also decides how many data bytes are
            // consumed, so it must be settled before the entry is handled.
            const qint64 size = paxSize.value_or(headerSize);
            // A pax path wins over a GNU long name, and both win over the header's 100-byte field.
            std::string name = !paxPath.empty() ? paxPath : longName;
            if (name.empty()) {
                name = std::string(field(header.data(), 0, 100));
                // Only POSIX headers use these bytes as a name prefix; GNU headers keep other data
                // there.
                const std::string_view prefix = posix ? field(header.data(), 345, 155) : std::string_view();
                if (!prefix.empty()) name = std::string(prefix) + "/" + name;
            }
            std::string link = !paxLink.empty() ? paxLink : !longLink.empty() ? longLink
                                                                            : std::string(field(header.data(), 157, 100));
            const qint64 mode = octal(header.data(), 100, 8);
            // Extension values belong to a single entry; left in place, they would rename or
            // resize the next one.
            longName.clear();
            longLink.clear();
            paxPath.clear();
            paxLink.clear();
            paxSize.reset();

            entry(type, name, link, mode, size);
        }
        // top_ is set by the first entry, so an empty one means that the closing block came first.
        if (top_.empty()) throw Refusal{QStringLiteral("Archiv aktualizace je prázdný.")};
    }

private:
    std::string readData(qint64 size) {
        std::string data(size_t(size), '\0');
        if (size > 0 && !stream_.read(reinterpret_cast<unsigned char*>(data.data()), data.size()))
            throw Refusal{corrupt()};
        skipPadding(size);
        return data;
    }

    void skipPadding(qint64 size) {
        std::array<unsigned char, block> padding{};
        // For 1300 bytes the last block holds 276, so 236 are skipped; an exact multiple of 512
        // skips nothing.
        const size_t rest = size_t(size % qint64(block));
        if (rest && !stream_.read(padding.data(), block - rest)) throw Refusal{corrupt()};
    }

    // Checks one entry and writes it below root_. For a regular file, the stream must stand at the
    // first data byte on entry and stands at the next header on return.
    void entry(char type, const std::string& name, const std::string& link, qint64 mode, qint64 size) {
        std::vector<std::string> parts = nameParts(name);
        if (parts.empty()) throw Refusal{corrupt()};
        if (top_.empty()) top_ = parts.front();
        // The top name itself may only be a folder. Past this point, entries that are not folders
        // keep at least one part once the top is removed, which the "size() - 1" computations
        // below depend on.
        if (parts.front() != top_ || (parts.size() == 1 && type != '5'))
            throw Refusal{QStringLiteral("Archiv aktualizace nemá jednu hlavní složku.")};
        // The shared top folder is dropped: "app/bin/tool" lands at root_/bin/tool.
        parts.erase(parts.begin());

        switch (type) {
        case '0':
        case '\0':
        case '7':
            // The declared size is added and tested before the file is created, so an entry over
            // the limit writes none of its data.
            total_ += size;
            if (total_ > limits_.maxBytes)
                throw Refusal{QStringLiteral("Archiv aktualizace je po rozbalení příliš velký.")};
            writeFile(parts, name, mode, size);
            return;
        case '5':
            if (size != 0) throw Refusal{corrupt()};
            // The top folder has no parts left and needs no work, since root_ stands in for it.
            if (!parts.empty()) makeDirectory(parts, parts.size(), name);
            return;
        case '2':
            if (size != 0) throw Refusal{corrupt()};
            if (!targetStaysInside(link, parts.size() - 1))
                throw Refusal{QStringLiteral("Archiv aktualizace obsahuje odkaz mimo svou složku: %1").arg(shown(name))};
            makeParents(parts, name);
            if (::symlink(link.c_str(), pathOf(parts, parts.size()).c_str()) != 0) failed(name);
            return;
        default:
            // Hard links, devices, pipes and anything unknown.
            throw Refusal{QStringLiteral("Archiv aktualizace obsahuje nepovolený druh souboru: %1").arg(shown(name))};
        }
    }

    std::string pathOf(const std::vector<std::string>& parts, size_t count) const {
        std::string path = root_;
        for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
        return path;
    }

    [[noreturn]] void failed(const std::string& name) const {
        // errno is saved first, because the calls that build the message may change it.
        const int error = errno;
        if (error == EEXIST) throw Refusal{QStringLiteral("Archiv aktualizace obsahuje %1 dvakrát.").arg(shown(name))};
        throw Refusal{QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1").arg(QString::fromLocal8Bit(strerror(error)))};
    }

    // Makes the folder parts[0..count) and its parents; every existing one
    // must be a real folder, never a link, so nothing is written through one.
    void makeDirectory(const std::vector<std::string>& parts, size_t count, const std::string& name) {
        // Goes from the outermost folder inwards, so each parent has been checked or made before
        // its child. A folder listed twice is accepted.
        for (size_t i = 1; i <= count; ++i) {
            const std::string path = pathOf(parts, i);
            struct stat info {};
            // lstat looks at the link itself, where stat would follow it and report a folder.
            if (::lstat(path.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode))
                    throw Refusal{QStringLiteral("Archiv aktualizace zapisuje přes odkaz nebo soubor: %1").arg(shown(name))};
                continue;
            }
            if (::mkdir(path.c_str(), 0755) != 0) failed(name);
        }
    }

    void makeParents(const std::vector<std::string>& parts, const std::string& name) {
        makeDirectory(parts, parts.size() - 1, name);
    }

    void writeFile(const std::vector<std::string>& parts, const std::string& name, qint64 mode, qint64 size) {
        makeParents(parts, name);
        // Drops write access for group and others and the set-id bits, and always lets the owner
        // read and write: 0777 becomes 0755, 0444 becomes 0644.
        const mode_t permissions = mode_t(mode & 0755) | 0600;
        // O_EXCL makes a second entry of the same name fail with EEXIST, which failed() reports as
        // a duplicate, instead of overwriting the first.
        FileDescriptor out(::open(pathOf(parts, parts.size()).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
        if (out.get() < 0) failed(name);
        std::array<unsigned char, 64 * 1024> buffer{};
        qint64 left = size;
        while (left > 0) {
            const size_t chunk = size_t(std::min<qint64>(left, qint64(buffer.size())));
            if (!stream_.read(buffer.data(), chunk)) throw Refusal{corrupt()};
            size_t written = 0;
            // write() may take only part of the chunk, so the rest is offered again.
            while (written < chunk) {
                const ssize_t done = ::write(out.get(), buffer.data() + written, chunk - written);
                if (done < 0) {
                    if (errno == EINTR) continue;
                    failed(name);
                }
                written += size_t(done);
            }
            left -= qint64(chunk);
        }
        // The process umask may have narrowed the mode given to open(); this sets it exactly.
        if (::fchmod(out.get(), permissions) != 0) failed(name);
        skipPadding(size);
    }

    GzipStream stream_;
    std::string root_;
    Limits limits_;
    std::string top_;
    // Sum of the declared sizes of regular files so far, compared with limits_.maxBytes.
    qint64 total_ = 0;
};

} // namespace

// Returns nothing on success, otherwise the message to show. The destination folder must already
// exist, as only folders below it are made. After a refusal, entries written before it remain
// there.
std::optional<QString> unpack(const QString& archive, const QString& destination, Limits limits) {
    FileDescriptor in(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return corrupt();
    try {
        // Declared after the descriptor, so it is destroyed before the descriptor closes.
        Unpacker unpacker(in.get(), QFile::encodeName(destination).toStdString(), limits);
        unpacker.run();
    } catch (const Refusal& refusal) {
        return refusal.message;
    }
    return std::nullopt;
}

} // namespace tessaline::UpdateArchive
