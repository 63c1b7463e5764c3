#include "control/update_archive.h"

#include "control/file_descriptor.h"
#include "core/isolated_text.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::UpdateArchive {

namespace {

constexpr size_t block = 512;
constexpr size_t maxExtendedHeader = 64 * 1024;

// An outside name as shown in a message: printable, bounded, isolated.
QString shown(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), qsizetype(std::min<size_t>(name.size(), 200)));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QChar(0xFFFD);
    return QString::fromStdString(isolated(text.toStdString()));
}

QString corrupt() {
    return QStringLiteral("Archiv aktualizace je poškozený.");
}

QString tooBig() {
    return QStringLiteral("Archiv aktualizace je po rozbalení příliš velký.");
}

struct Refusal {
    QString message;
};

[[noreturn]] void refuseName(const std::string& name) {
    throw Refusal{QStringLiteral("Archiv aktualizace obsahuje nepovolenou cestu: %1").arg(shown(name))};
}

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// The decompressed bytes of a gzip file (members one after another).
class GzipStream {
public:
    GzipStream(int fd, std::stop_token stop) : fd_(fd), stop_(std::move(stop)) {
        std::memset(&z_, 0, sizeof z_);
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw Refusal{corrupt()};
    }
    ~GzipStream() { inflateEnd(&z_); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Exactly `size` bytes; false at a clean end before the first byte.
    bool read(unsigned char* out, size_t size) {
        if (stop_.stop_requested()) throw Refusal{stoppedMessage()};
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(size);
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0) {
                ssize_t got = 0;
                do got = ::read(fd_, input_.data(), input_.size());
                while (got < 0 && errno == EINTR);
                if (got < 0) throw Refusal{corrupt()};
                if (got == 0) {
                    if (z_.avail_out == size && ended_) return false;
                    throw Refusal{corrupt()};
                }
                z_.next_in = input_.data();
                z_.avail_in = static_cast<uInt>(got);
            }
            if (ended_) {  // another member follows
                if (inflateReset(&z_) != Z_OK) throw Refusal{corrupt()};
                ended_ = false;
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) ended_ = true;
            else if (status != Z_OK && status != Z_BUF_ERROR) throw Refusal{corrupt()};
        }
        return true;
    }

private:
    int fd_;
    std::stop_token stop_;
    z_stream z_;
    std::array<unsigned char, 64 * 1024> input_{};
    bool ended_ = false;
};

std::string_view field(const unsigned char* header, size_t offset, size_t size) {
    const char* start = reinterpret_cast<const char*>(header) + offset;
    return {start, strnlen(start, size)};
}

qint64 octal(const unsigned char* header, size_t offset, size_t size) {
    if (header[offset] & 0x80) throw Refusal{tooBig()};
    qint64 value = 0;
    size_t i = offset;
    const size_t end = offset + size;
    while (i < end && header[i] == ' ') ++i;
    bool any = false;
    for (; i < end && header[i] >= '0' && header[i] <= '7'; ++i) {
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
    for (size_t i = 0; i < block; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
    return sum == stored;
}

// The parts of an entry's name with "." and empty parts dropped; refuses
// absolute names, "..", NUL and names the file system cannot hold.
std::vector<std::string> nameParts(const std::string& name) {
    if (name.empty()) throw Refusal{corrupt()};
    if (name.size() >= PATH_MAX)
        throw Refusal{QStringLiteral("Archiv aktualizace obsahuje příliš dlouhou cestu: %1").arg(shown(name))};
    if (name.front() == '/' || name.find('\0') != std::string::npos) refuseName(name);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..") refuseName(name);
        if (part.size() > NAME_MAX)
            throw Refusal{QStringLiteral("Archiv aktualizace obsahuje příliš dlouhou cestu: %1").arg(shown(name))};
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

// A link target that stays inside the unpacked folder: relative, its ".."
// only at the start and no more of them than the link's own depth.
bool targetStaysInside(const std::string& target, size_t linkDepth) {
    if (target.empty() || target.front() == '/' || target.size() >= PATH_MAX) return false;
    if (target.find('\0') != std::string::npos) return false;
    size_t ups = 0;
    bool descended = false;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string_view part(target.data() + start, slash - start);
        if (part == "..") {
            if (descended) return false;
            ++ups;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = slash + 1;
    }
    return ups <= linkDepth;
}

// Pax records "<length> <key>=<value>\n"; every record must be UTF-8 text,
// and a name or link target must not hold NUL.
void readPax(const std::string& data, std::string& path, std::string& linkPath, std::optional<qint64>& size) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t space = data.find(' ', at);
        if (space == std::string::npos) throw Refusal{corrupt()};
        size_t length = 0;
        for (size_t i = at; i < space; ++i) {
            if (data[i] < '0' || data[i] > '9' || length > maxExtendedHeader) throw Refusal{corrupt()};
            length = length * 10 + size_t(data[i] - '0');
        }
        if (length <= space - at + 1 || at + length > data.size() || data[at + length - 1] != '\n')
            throw Refusal{corrupt()};
        const std::string record = data.substr(space + 1, at + length - space - 2);
        const size_t equals = record.find('=');
        if (equals == std::string::npos || !isUtf8(record)) throw Refusal{corrupt()};
        const std::string key = record.substr(0, equals);
        const std::string value = record.substr(equals + 1);
        if ((key == "path" || key == "linkpath") && value.find('\0') != std::string::npos) refuseName(value);
        if (key == "path") path = value;
        else if (key == "linkpath") linkPath = value;
        else if (key == "size") {
            qint64 bytes = 0;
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

// A GNU long name or link: the text before its terminating NUL, with nothing
// but NUL after it.
std::string gnuLongText(const std::string& data) {
    const size_t end = data.find('\0');
    if (end == std::string::npos) return data;
    if (data.find_first_not_of('\0', end) != std::string::npos) refuseName(data);
    return data.substr(0, end);
}

// What the unpacker has made so far below the destination: folders hold
// their entries by name, so a name is looked up in time proportional to its
// length and nothing on disk is asked again.
struct Node {
    enum class Kind { folder, file, link };
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    std::unordered_map<std::string, std::unique_ptr<Node>> entries;
};

class Unpacker {
public:
    Unpacker(int archive, int destination, const Options& options)
        : stream_(archive, options.stop), destination_(destination), limits_(options.limits),
          expectedTop_(options.expectedTopFolder.toStdString()) {}

    void run() {
        std::array<unsigned char, block> header{};
        std::string longName, longLink, paxPath, paxLink;
        std::optional<qint64> paxSize;
        for (;;) {
            if (!stream_.read(header.data(), block)) throw Refusal{corrupt()};
            if (std::all_of(header.begin(), header.end(), [](unsigned char c) { return c == 0; })) break;
            count();
            if (!checksumHolds(header.data())) throw Refusal{corrupt()};
            const std::string_view magic = field(header.data(), 257, 6);
            const bool posix = magic == "ustar";
            if (!posix && magic != "ustar ") throw Refusal{corrupt()};

            const char type = char(header[156]);
            const qint64 headerSize = octal(header.data(), 124, 12);

            // Headers that describe the next entry (or, 'g', all of them).
            if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
                if (headerSize > qint64(maxExtendedHeader)) throw Refusal{corrupt()};
                const std::string data = readData(headerSize);
                if (type == 'x') {
                    readPax(data, paxPath, paxLink, paxSize);
                } else if (type == 'g') {
                    std::string path, link;
                    std::optional<qint64> size;
                    readPax(data, path, link, size);
                } else if (type == 'L') {
                    longName = gnuLongText(data);
                } else {
                    longLink = gnuLongText(data);
                }
                continue;
            }

            const qint64 size = paxSize.value_or(headerSize);
            std::string name = !paxPath.empty() ? paxPath : longName;
            if (name.empty()) {
                name = std::string(field(header.data(), 0, 100));
                const std::string_view prefix = posix ? field(header.data(), 345, 155) : std::string_view();
                if (!prefix.empty()) name = std::string(prefix) + "/" + name;
            }
            std::string link = !paxLink.empty() ? paxLink : !longLink.empty() ? longLink
                                                                            : std::string(field(header.data(), 157, 100));
            const qint64 mode = octal(header.data(), 100, 8);
            longName.clear();
            longLink.clear();
            paxPath.clear();
            paxLink.clear();
            paxSize.reset();

            entry(type, name, link, mode, size);
        }
        if (top_.empty()) throw Refusal{QStringLiteral("Archiv aktualizace je prázdný.")};
    }

    const std::string& top() const { return top_; }

private:
    void count() {
        if (++entries_ > limits_.maxEntries) throw Refusal{tooBig()};
    }

    std::string readData(qint64 size) {
        std::string data(size_t(size), '\0');
        if (size > 0 && !stream_.read(reinterpret_cast<unsigned char*>(data.data()), data.size()))
            throw Refusal{corrupt()};
        skipPadding(size);
        return data;
    }

    void skipPadding(qint64 size) {
        std::array<unsigned char, block> padding{};
        const size_t rest = size_t(size % qint64(block));
        if (rest && !stream_.read(padding.data(), block - rest)) throw Refusal{corrupt()};
    }

    bool writing() const { return destination_ >= 0; }

    void entry(char type, const std::string& name, const std::string& link, qint64 mode, qint64 size) {
        std::vector<std::string> parts = nameParts(name);
        if (parts.empty()) throw Refusal{corrupt()};
        if (top_.empty()) {
            top_ = parts.front();
            if (!expectedTop_.empty() && top_ != expectedTop_)
                throw Refusal{QStringLiteral("Archiv aktualizace obsahuje verzi %1, zdroj aktualizací ale uvádí %2.")
                                  .arg(shown(top_), shown(expectedTop_))};
        }
        if (parts.front() != top_ || (parts.size() == 1 && type != '5'))
            throw Refusal{QStringLiteral("Archiv aktualizace nemá jednu hlavní složku.")};
        parts.erase(parts.begin());
        if (parts.size() > size_t(limits_.maxDepth))
            throw Refusal{QStringLiteral("Archiv aktualizace obsahuje příliš hlubokou cestu: %1").arg(shown(name))};

        switch (type) {
        case '0':
        case '\0':
        case '7': {
            total_ += size;
            if (total_ > limits_.maxBytes) throw Refusal{tooBig()};
            Node& folder = parentOf(parts, name);
            if (folder.entries.contains(parts.back()))
                throw Refusal{QStringLiteral("Archiv aktualizace obsahuje %1 dvakrát.").arg(shown(name))};
            folder.entries.emplace(parts.back(), std::make_unique<Node>(Node::Kind::file));
            writeFile(name, mode, size);
            return;
        }
        case '5': {
            if (size != 0) throw Refusal{corrupt()};
            if (parts.empty()) return;
            Node& folder = parentOf(parts, name);
            if (auto found = folder.entries.find(parts.back()); found != folder.entries.end()) {
                if (found->second->kind != Node::Kind::folder) throughLink(name);
                return;
            }
            makeFolder(folder, parts.back(), name);
            return;
        }
        case '2': {
            if (size != 0) throw Refusal{corrupt()};
            if (!targetStaysInside(link, parts.size() - 1))
                throw Refusal{QStringLiteral("Archiv aktualizace obsahuje odkaz mimo svou složku: %1").arg(shown(name))};
            Node& folder = parentOf(parts, name);
            if (folder.entries.contains(parts.back()))
                throw Refusal{QStringLiteral("Archiv aktualizace obsahuje %1 dvakrát.").arg(shown(name))};
            folder.entries.emplace(parts.back(), std::make_unique<Node>(Node::Kind::link));
            if (writing() && ::symlinkat(link.c_str(), destination_, path_.c_str()) != 0) failed(name);
            return;
        }
        default:
            // Hard links, devices, pipes and anything unknown.
            throw Refusal{QStringLiteral("Archiv aktualizace obsahuje nepovolený druh souboru: %1").arg(shown(name))};
        }
    }

    [[noreturn]] void throughLink(const std::string& name) const {
        throw Refusal{QStringLiteral("Archiv aktualizace zapisuje přes odkaz nebo soubor: %1").arg(shown(name))};
    }

    [[noreturn]] void failed(const std::string& name) const {
        const int error = errno;
        if (error == EEXIST) throw Refusal{QStringLiteral("Archiv aktualizace obsahuje %1 dvakrát.").arg(shown(name))};
        throw Refusal{QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1").arg(QString::fromLocal8Bit(strerror(error)))};
    }

    // The folder that holds parts.back(), made with its parents where
    // missing; every one on the way must be a folder this reader made, never
    // a link or a file, so nothing is written through one. Leaves the
    // entry's path below the destination in path_.
    Node& parentOf(const std::vector<std::string>& parts, const std::string& name) {
        Node* folder = &root_;
        path_.clear();
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (i) path_ += '/';
            path_ += parts[i];
            auto found = folder->entries.find(parts[i]);
            if (found == folder->entries.end()) {
                count();
                folder = &makeFolder(*folder, parts[i], name);
            } else if (found->second->kind != Node::Kind::folder) {
                throughLink(name);
            } else {
                folder = found->second.get();
            }
        }
        if (!path_.empty()) path_ += '/';
        path_ += parts.back();
        return *folder;
    }

    // Makes the folder at path_ (whose last part is `part`) in `parent`.
    Node& makeFolder(Node& parent, const std::string& part, const std::string& name) {
        if (writing() && ::mkdirat(destination_, path_.c_str(), 0755) != 0) failed(name);
        return *parent.entries.emplace(part, std::make_unique<Node>(Node::Kind::folder)).first->second;
    }

    void writeFile(const std::string& name, qint64 mode, qint64 size) {
        const mode_t permissions = mode_t(mode & 0755) | 0600;
        FileDescriptor out;
        if (writing()) {
            out = FileDescriptor(::openat(destination_, path_.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
            if (!out.valid()) failed(name);
        }
        std::array<unsigned char, 64 * 1024> buffer{};
        qint64 left = size;
        while (left > 0) {
            const size_t chunk = size_t(std::min<qint64>(left, qint64(buffer.size())));
            if (!stream_.read(buffer.data(), chunk)) throw Refusal{corrupt()};
            size_t written = 0;
            while (writing() && written < chunk) {
                const ssize_t done = ::write(out.get(), buffer.data() + written, chunk - written);
                if (done < 0) {
                    if (errno == EINTR) continue;
                    failed(name);
                }
                written += size_t(done);
            }
            left -= qint64(chunk);
        }
        if (writing() && ::fchmod(out.get(), permissions) != 0) failed(name);
        skipPadding(size);
    }

    GzipStream stream_;
    int destination_;
    Limits limits_;
    std::string expectedTop_;
    std::string top_;
    Node root_{Node::Kind::folder};
    std::string path_;
    int entries_ = 0;
    qint64 total_ = 0;
};

} // namespace

QString stoppedMessage() {
    return QStringLiteral("Rozbalování aktualizace bylo přerušeno.");
}

Outcome read(int archive, int destination, const Options& options) {
    Outcome outcome;
    try {
        Unpacker unpacker(archive, destination, options);
        try {
            unpacker.run();
        } catch (const Refusal&) {
            outcome.topFolder = QString::fromUtf8(unpacker.top());
            throw;
        }
        outcome.topFolder = QString::fromUtf8(unpacker.top());
    } catch (const Refusal& refusal) {
        outcome.refusal = refusal.message;
    } catch (const std::bad_alloc&) {
        outcome.refusal = tooBig();
    }
    return outcome;
}

std::optional<QString> unpack(const QString& archive, const QString& destination, Limits limits) {
    FileDescriptor in(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return corrupt();
    FileDescriptor out(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid()) return QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    Options options;
    options.limits = limits;
    return read(in.get(), out.get(), options).refusal;
}

} // namespace tessaline::UpdateArchive
