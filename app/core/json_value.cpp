#include "core/json_value.h"

#include "core/numbers.h"
#include "core/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaline {

// ---------------------------------------------------------------------------
// Document layout

namespace {

using Kind = JSONValue::Kind;

// A node while a document is being built: the key of the member it is the
// value of (offset and length in the byte buffer), and for containers the
// index one past the subtree and the number of members or items, for strings
// and numbers the offset and length of the text, for booleans the value.
struct RawNode {
    std::uint32_t keyOffset = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    Kind kind = Kind::null;
    bool flag = false;
};

bool isContainer(Kind kind) {
    return kind == Kind::object || kind == Kind::array;
}

[[noreturn]] void tooLarge(std::size_t offset) {
    throw JSONParseError("document too large", offset);
}

std::uint32_t narrow(std::size_t value, std::size_t offset) {
    if (value > 0xFFFFFFF0u) tooLarge(offset);
    return std::uint32_t(value);
}

} // namespace

// A node of a finished document: the handle the document hands out for it
// (not counted as an owner) and the fields of its RawNode.
struct JSONNode {
    JSONValue self;
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    std::uint32_t a;
    std::uint32_t b;
};

// A document: this header and its nodes and bytes. A built document, and a
// short parsed one, is one block: this header, then the nodes, then the
// bytes. A long parsed one keeps its nodes and its bytes in blocks of their
// own, grown while it is parsed; the header never moves, so the handles in
// the nodes stay valid when those blocks do. Blocks come from malloc.
struct JSONDocument {
    mutable std::atomic<std::size_t> references{1};
    std::uint32_t nodeCount = 0;
    std::uint32_t byteCount = 0;
    JSONNode* nodes_ = nullptr;
    char* bytes_ = nullptr;
    bool ownNodes = false; // nodes_ is a block of its own
    bool ownBytes = false; // bytes_ is a block of its own

    static std::size_t nodesOffset;

    JSONNode* mutableNodes() { return nodes_; }
    const JSONNode* nodes() const { return nodes_; }
    const char* bytes() const { return bytes_; }
    const JSONNode& node(std::uint32_t i) const { return nodes_[i]; }
    std::string_view text(std::uint32_t offset, std::uint32_t length) const {
        return {bytes() + offset, length};
    }
    std::string_view key(std::uint32_t i) const { return text(node(i).keyOffset, node(i).keyLength); }
    std::uint32_t end(std::uint32_t i) const {
        const JSONNode& n = node(i);
        return isContainer(n.self.kind()) ? n.a : i + 1;
    }

    // The bytes of a block holding the header and this many nodes.
    static std::size_t blockSize(std::size_t nodeCount) { return nodesOffset + nodeCount * sizeof(JSONNode); }

    static void* allocate(std::size_t size) {
        void* block = std::malloc(size == 0 ? 1 : size);
        if (!block) throw std::bad_alloc();
        return block;
    }

    // A document of one block with room for this many nodes and bytes.
    static JSONDocument* oneBlock(std::size_t nodeCount, std::size_t byteCount) {
        auto* document = new (allocate(blockSize(nodeCount) + byteCount)) JSONDocument;
        document->nodeCount = std::uint32_t(nodeCount);
        document->byteCount = std::uint32_t(byteCount);
        document->nodes_ = reinterpret_cast<JSONNode*>(reinterpret_cast<char*>(document) + nodesOffset);
        document->bytes_ = reinterpret_cast<char*>(document->nodes_ + nodeCount);
        return document;
    }

    // The root handle (owning the one reference the document starts with) of
    // a copy of built nodes and bytes, in one block.
    static JSONValue make(const std::vector<RawNode>& raw, std::string_view bytes) {
        JSONDocument* document = oneBlock(raw.size(), bytes.size());
        JSONNode* nodes = document->mutableNodes();
        for (std::uint32_t i = 0; i < raw.size(); ++i) {
            const RawNode& r = raw[i];
            new (nodes + i)
                JSONNode{JSONValue(document, i, r.kind, r.flag, false), r.keyOffset, r.keyLength, r.a, r.b};
        }
        if (!bytes.empty()) std::memcpy(document->bytes_, bytes.data(), bytes.size());
        return JSONValue(document, 0, raw[0].kind, raw[0].flag, true);
    }

    void retain() const { references.fetch_add(1, std::memory_order_relaxed); }
    void release() const {
        if (references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        // Nodes hold nothing to release: their handles own no reference.
        if (ownNodes) std::free(nodes_);
        if (ownBytes) std::free(bytes_);
        this->~JSONDocument();
        std::free(const_cast<JSONDocument*>(this));
    }
};

std::size_t JSONDocument::nodesOffset =
    (sizeof(JSONDocument) + alignof(JSONNode) - 1) / alignof(JSONNode) * alignof(JSONNode);

// ---------------------------------------------------------------------------
// Handles

JSONValue::JSONValue(const JSONDocument* document, std::uint32_t index, Kind kind, bool flag,
                     bool owning) noexcept
    : document_(document), index_(index), kind_(kind), bool_(flag), owning_(owning) {}

JSONValue::JSONValue(const JSONValue& other) noexcept
    : document_(other.document_), index_(other.index_), kind_(other.kind_), bool_(other.bool_),
      owning_(true) {
    if (document_) document_->retain();
}

JSONValue::JSONValue(JSONValue&& other) noexcept
    : document_(other.document_), index_(other.index_), kind_(other.kind_), bool_(other.bool_),
      owning_(true) {
    if (!document_) return;
    if (other.owning_) {
        other.document_ = nullptr;
        other.kind_ = Kind::null;
    } else {
        document_->retain();
    }
}

JSONValue& JSONValue::operator=(const JSONValue& other) noexcept {
    if (this == &other) return *this;
    if (other.document_) other.document_->retain();
    if (document_ && owning_) document_->release();
    document_ = other.document_;
    index_ = other.index_;
    kind_ = other.kind_;
    bool_ = other.bool_;
    owning_ = true;
    return *this;
}

JSONValue& JSONValue::operator=(JSONValue&& other) noexcept {
    if (this == &other) return *this;
    if (!other.owning_) return *this = static_cast<const JSONValue&>(other);
    if (document_ && owning_) document_->release();
    document_ = other.document_;
    index_ = other.index_;
    kind_ = other.kind_;
    bool_ = other.bool_;
    owning_ = true;
    other.document_ = nullptr;
    other.kind_ = Kind::null;
    return *this;
}

JSONValue::~JSONValue() {
    if (document_ && owning_) document_->release();
}

// ---------------------------------------------------------------------------
// Local helpers.

namespace {

// The shortest text that reads back as the same double, exponent form
// included when it is shorter ("1e+15", "0.25").
std::string shortestText(double value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

bool hasHighBytes(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Word-at-a-time tests (eight bytes in a std::uint64_t).
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

std::uint64_t load(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Non-zero when some byte of the word is zero.
constexpr std::uint64_t hasZero(std::uint64_t word) {
    return (word - ones) & ~word & highs;
}

// Non-zero when some byte is a quote, a backslash or below 0x20.
constexpr std::uint64_t hasStringStop(std::uint64_t word) {
    return hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\')) |
           ((word - ones * 0x20) & ~word & highs);
}

} // namespace

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF): the test isValidUTF8 makes, for the short texts of a
// parse, with two-byte sequences (accented letters) taken inline.
bool validUTF8(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at >= 8 && (load(bytes + at) & highs) == 0) {
            at += 8;
            continue;
        }
        const std::uint8_t lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const std::size_t left = size - at;
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left < 2 || (bytes[at + 1] & 0xC0) != 0x80) return false;
            at += 2;
            continue;
        }
        std::uint8_t secondLow = 0x80, secondHigh = 0xBF;
        std::size_t length;
        if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) secondLow = 0xA0;
            if (lead == 0xED) secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) secondLow = 0x90;
            if (lead == 0xF4) secondHigh = 0x8F;
        } else {
            return false;
        }
        if (left < length) return false;
        if (bytes[at + 1] < secondLow || bytes[at + 1] > secondHigh) return false;
        for (std::size_t i = 2; i < length; ++i)
            if ((bytes[at + i] & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Error

JSONParseError::JSONParseError(std::string message, std::size_t offset)
    : std::runtime_error(message + " at offset " + std::to_string(offset)), message_(std::move(message)),
      offset_(offset) {}

// ---------------------------------------------------------------------------
// Builder: copies values into a new document.

class JSONBuilder {
public:
    std::vector<RawNode> nodes;
    std::string bytes;

    std::uint32_t addBytes(std::string_view text) {
        const std::uint32_t offset = narrow(bytes.size(), 0);
        narrow(bytes.size() + text.size(), 0);
        bytes.append(text);
        return offset;
    }

    void setKey(RawNode& node, std::string_view key) {
        node.keyOffset = addBytes(key);
        node.keyLength = std::uint32_t(key.size());
    }

    // Appends a copy of the value's subtree, as the member `key` when given.
    void append(const JSONValue& value, std::optional<std::string_view> key) {
        const JSONDocument* document = value.document_;
        if (!document) {
            RawNode node;
            node.kind = value.kind_;
            node.flag = value.bool_;
            if (key) setKey(node, *key);
            nodes.push_back(node);
            return;
        }
        const std::uint32_t first = value.index_;
        const std::uint32_t end = document->end(first);
        const std::uint32_t base = narrow(nodes.size(), 0);
        narrow(nodes.size() + (end - first), 0);
        for (std::uint32_t i = first; i < end; ++i) {
            const JSONNode& source = document->node(i);
            RawNode node;
            node.kind = source.self.kind();
            node.flag = source.self.bool_;
            if (i == first) {
                if (key) setKey(node, *key);
            } else if (source.keyLength > 0) {
                setKey(node, document->key(i));
            }
            switch (node.kind) {
            case Kind::object:
            case Kind::array:
                node.a = source.a - first + base;
                node.b = source.b;
                break;
            case Kind::string:
            case Kind::number:
                node.a = addBytes(document->text(source.a, source.b));
                node.b = source.b;
                break;
            default:
                break;
            }
            nodes.push_back(node);
        }
    }

    JSONValue finish() { return JSONDocument::make(nodes, bytes); }
};

JSONValue JSONValue::object() {
    return object(Members{});
}

JSONValue JSONValue::object(const Members& members) {
    JSONBuilder builder;
    builder.nodes.push_back(RawNode{0, 0, 0, std::uint32_t(members.size()), Kind::object, false});
    for (const JSONMember& member : members)
        builder.append(member.value, member.key);
    builder.nodes[0].a = std::uint32_t(builder.nodes.size());
    return builder.finish();
}

JSONValue JSONValue::array() {
    return array(Items{});
}

JSONValue JSONValue::array(const Items& items) {
    JSONBuilder builder;
    builder.nodes.push_back(RawNode{0, 0, 0, std::uint32_t(items.size()), Kind::array, false});
    for (const JSONValue& item : items)
        builder.append(item, std::nullopt);
    builder.nodes[0].a = std::uint32_t(builder.nodes.size());
    return builder.finish();
}

JSONValue JSONValue::string(std::string_view text) {
    JSONBuilder builder;
    RawNode node{0, 0, 0, std::uint32_t(text.size()), Kind::string, false};
    node.a = builder.addBytes(text);
    builder.nodes.push_back(node);
    return builder.finish();
}

JSONValue JSONValue::number(std::string_view literal) {
    JSONBuilder builder;
    RawNode node{0, 0, 0, std::uint32_t(literal.size()), Kind::number, false};
    node.a = builder.addBytes(literal);
    builder.nodes.push_back(node);
    return builder.finish();
}

JSONValue JSONValue::boolean(bool value) {
    return JSONValue(nullptr, 0, Kind::boolean, value, true);
}

JSONValue JSONValue::null() {
    return JSONValue();
}

JSONValue JSONValue::fromInt(std::int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return number(std::string_view(buffer, std::size_t(end - buffer)));
}

JSONValue JSONValue::fromDouble(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15)
        return fromInt(static_cast<std::int64_t>(value));
    return number(shortestText(value));
}

// ---------------------------------------------------------------------------
// Parser

// Where a parse writes: a block of nodes and a block of bytes, both grown as
// the parse needs them. The bytes always have room for what is left of the
// input and `slack` bytes more: decoded texts are never longer than their
// input (save that a byte of invalid UTF-8 becomes U+FFFD, three bytes, and
// the room grows then), and number literals are copied as written, so a
// scan may store a whole chunk of input ahead of what it has checked.
struct JSONParseRoom {
    JSONNode* nodes = nullptr;
    std::size_t nodeCapacity = 0;
    char* bytes = nullptr;
    std::size_t byteCapacity = 0;

    static constexpr std::size_t slack = 16;

    // Room for the nodes of a text of `size` bytes, at first: pretty or
    // compact texts of records hold a node for every 16 bytes or more.
    static std::size_t nodeGuess(std::size_t size) { return size / 16 + 64; }

    static void* reallocate(void* block, std::size_t size) {
        void* grown = std::realloc(block, size == 0 ? 1 : size);
        if (!grown) throw std::bad_alloc();
        return grown;
    }
    void reserveNodes(std::size_t count) {
        if (count <= nodeCapacity) return;
        nodes = static_cast<JSONNode*>(reallocate(static_cast<void*>(nodes), count * sizeof(JSONNode)));
        nodeCapacity = count;
    }
    void reserveBytes(std::size_t count) {
        if (count <= byteCapacity) return;
        bytes = static_cast<char*>(reallocate(bytes, count));
        byteCapacity = count;
    }
    // Room for a text of `size` bytes.
    void prepare(std::size_t size) {
        reserveBytes(size + slack);
        reserveNodes(nodeGuess(size));
    }
    void clear() {
        std::free(static_cast<void*>(nodes));
        std::free(bytes);
        *this = JSONParseRoom();
    }
};

#if defined(__SSE2__)
using Chunk = __m128i;
Chunk loadChunk(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// One bit for each byte of the chunk equal to c.
unsigned bytesEqual(Chunk chunk, char c) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
}
// One bit for each byte of 0x80 or above.
unsigned highBytes(Chunk chunk) {
    return unsigned(_mm_movemask_epi8(chunk));
}
// One bit for each blank byte: spaces, tabs, line feeds and carriage returns.
unsigned blanksIn(Chunk chunk) {
    return bytesEqual(chunk, ' ') | bytesEqual(chunk, '\n') | bytesEqual(chunk, '\r') | bytesEqual(chunk, '\t');
}
// One bit for each byte that ends a plain run in a string: quotes,
// backslashes and bytes up to 0x1F.
unsigned stringStops(Chunk chunk) {
    const Chunk below = _mm_set1_epi8(0x1F);
    return bytesEqual(chunk, '"') | bytesEqual(chunk, '\\') |
           unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(chunk, below), below)));
}
// The same without the quotes.
unsigned escapesAndControls(Chunk chunk) {
    const Chunk below = _mm_set1_epi8(0x1F);
    return bytesEqual(chunk, '\\') | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(chunk, below), below)));
}
#endif

class JSONParser {
public:
    // Handles in the nodes name `document` (null while parsing into room that
    // is copied into a document afterwards).
    JSONParser(const std::uint8_t* bytes, std::size_t size, JSONParseRoom& room, const JSONDocument* document)
        : p_(bytes), n_(size), room_(room), document_(document), nodes_(room.nodes),
          nodeCapacity_(std::uint32_t(std::min<std::size_t>(room.nodeCapacity, 0xFFFFFFF0u))), bytes_(room.bytes) {}

    // After the document's block moved.
    static void rehome(JSONValue& handle, const JSONDocument* document) { handle.document_ = document; }
    // The owning handle of a document's root.
    static JSONValue rootOf(const JSONDocument* document) {
        const JSONValue& root = document->node(0).self;
        return JSONValue(document, 0, root.kind_, root.bool_, true);
    }

    // Parses into the room; on return it holds nodeCount() nodes and
    // byteCount() bytes. One loop over the text with the open containers on
    // a stack of its own: the position, the byte count and the node count
    // stay in registers, and the rarer paths (escapes, invalid UTF-8, the
    // end of the input within a string) go through the members.
    void parseDocument() {
        const std::uint8_t* const p = p_;
        const std::size_t n = n_;
        std::size_t pos = 0;
        std::size_t out = 0;
        char* bytes = bytes_;
        JSONNode* nodes = nodes_;
        std::uint32_t count = 0;

        // The open containers around the current one.
        struct Frame {
            std::uint32_t index;
            std::uint32_t members;
            bool object;
        };
        Frame stack[JSONValue::maxDepth];
        std::size_t depth = 0; // open containers, the current one included
        std::uint32_t current = 0;
        std::uint32_t members = 0;
        bool inObject = false;
        std::uint32_t keyOffset = 0;
        std::uint32_t keyLength = 0;

        // `run` is the likely length of the blanks, as pretty text has them
        // there (a line break and two spaces a level, or one space): when
        // the chunk agrees, the position moves on without waiting for it.
        const auto skipBlanks = [&](std::size_t run) __attribute__((always_inline)) {
            if (!(pos < n && p[pos] <= ' ')) return;
#if defined(__SSE2__)
            // A line break and its indentation, or the space after a colon,
            // mostly end within one chunk.
            if (n - pos >= 16) {
                const unsigned blanks = blanksIn(loadChunk(p + pos));
                if (run < 16 && (blanks & ((2u << run) - 1)) == (1u << run) - 1) {
                    pos += run;
                    return;
                }
                if (blanks != 0xFFFF) {
                    pos += unsigned(std::countr_zero(~blanks));
                    return;
                }
            }
#endif
            while (pos < n && isBlank(p[pos]))
                pos = spacesEnd(p, n, pos + 1);
        };
        const auto push = [&](Kind kind, bool flag) __attribute__((always_inline)) -> std::uint32_t {
            if (count == nodeCapacity_) [[unlikely]] {
                growNodes();
                nodes = nodes_;
            }
            const std::uint32_t index = count++;
            new (nodes + index) JSONNode{JSONValue(document_, index, kind, flag, false), keyOffset, keyLength, 0, 0};
            return index;
        };
        // The string that starts at the quote at pos: its offset and length
        // in the byte buffer.
        const auto string = [&](std::uint32_t& offset, std::uint32_t& length) __attribute__((always_inline)) {
            const std::size_t quote = pos;
            const std::size_t start = out;
#if defined(__SSE2__)
            // Plain strings (no escapes, no control bytes, valid UTF-8) are
            // copied a chunk at a time; any other goes the long way from its
            // quote.
            std::size_t at = quote + 1;
            Chunk collected = _mm_setzero_si128();
            while (n - at >= 16) {
                const Chunk chunk = loadChunk(p + at);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + out), chunk);
                const unsigned quotes = bytesEqual(chunk, '"');
                const unsigned stops = quotes | escapesAndControls(chunk);
                if (stops == 0) {
                    collected = _mm_or_si128(collected, chunk);
                    at += 16;
                    out += 16;
                    continue;
                }
                // The first stop, as a bit, and the bytes before it.
                const unsigned first = stops & (0u - stops);
                if ((first & quotes) == 0) break;
                const bool high = (highBytes(collected) | (highBytes(chunk) & (first - 1))) != 0;
                const unsigned before = unsigned(std::countr_zero(stops));
                out += before;
                if (high && !validUTF8(reinterpret_cast<const std::uint8_t*>(bytes + start), out - start)) break;
                pos = at + before + 1;
                if (out > 0xFFFFFFF0u) [[unlikely]]
                    tooLarge(pos);
                offset = std::uint32_t(start);
                length = std::uint32_t(out - start);
                return;
            }
#endif
            pos_ = quote;
            byteCount_ = start;
            const auto [slowOffset, slowLength] = parseString();
            pos = pos_;
            out = byteCount_;
            bytes = bytes_;
            offset = slowOffset;
            length = slowLength;
        };

        skipBlanks(0);
    value:
        if (pos >= n) fail("unexpected end of input", n);
        switch (p[pos]) {
        case '"': {
            const std::uint32_t index = push(Kind::string, false);
            std::uint32_t offset, length;
            string(offset, length);
            nodes[index].a = offset;
            nodes[index].b = length;
            goto next;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            // The whole run of the bytes numbers are made of, in the form
            // isDecimalNumber accepts (an optional sign, digits with an
            // optional fraction or a point and digits, an optional
            // exponent); read in one pass, it fails at the end of that run.
            const std::size_t start = pos;
            std::size_t at = start;
            if (p[at] == '-') ++at;
            std::size_t end = digitsFrom(p, n, at);
            std::size_t digits = end - at;
            if (end < n && p[end] == '.') {
                const std::size_t fractionEnd = digitsFrom(p, n, end + 1);
                digits += fractionEnd - (end + 1);
                end = fractionEnd;
            }
            bool valid = digits > 0;
            if (valid && end < n && (p[end] == 'e' || p[end] == 'E')) {
                std::size_t exponent = end + 1;
                if (exponent < n && (p[exponent] == '+' || p[exponent] == '-')) ++exponent;
                end = digitsFrom(p, n, exponent);
                valid = end > exponent;
            }
            if (!valid || (end < n && isNumberByte(p[end]))) [[unlikely]] {
                while (end < n && isNumberByte(p[end]))
                    ++end;
                fail("invalid number", end);
            }
            pos = end;
            const std::uint32_t index = push(Kind::number, false);
            const std::size_t length = end - start;
            if (out > 0xFFFFFFF0u) [[unlikely]]
                tooLarge(pos);
            nodes[index].a = std::uint32_t(out);
            nodes[index].b = std::uint32_t(length);
#if defined(__SSE2__)
            // Room for a chunk at `out` (see JSONParseRoom): short literals
            // go as one.
            if (length <= 16 && n - start >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + out), loadChunk(p + start));
            else
#endif
                std::memcpy(bytes + out, p + start, length);
            out += length;
            if (out > 0xFFFFFFF0u) [[unlikely]]
                tooLarge(pos);
            goto next;
        }
        case '[':
        case '{': {
            if (depth >= JSONValue::maxDepth) fail("nesting too deep", pos);
            const bool object = p[pos] == '{';
            ++pos;
            const std::uint32_t index = push(object ? Kind::object : Kind::array, false);
            if (depth > 0) stack[depth - 1] = Frame{current, members, inObject};
            ++depth;
            current = index;
            members = 0;
            inObject = object;
            skipBlanks(2 * depth + 1);
            if (pos < n && p[pos] == (object ? '}' : ']')) {
                ++pos;
                goto closed;
            }
            if (object) goto member;
            keyOffset = 0;
            keyLength = 0;
            goto value;
        }
        case 't':
            if (!literalAt(p, n, pos, "true")) fail("invalid literal", pos);
            pos += 4;
            push(Kind::boolean, true);
            goto next;
        case 'f':
            if (!literalAt(p, n, pos, "false")) fail("invalid literal", pos);
            pos += 5;
            push(Kind::boolean, false);
            goto next;
        case 'n':
            if (!literalAt(p, n, pos, "null")) fail("invalid literal", pos);
            pos += 4;
            push(Kind::null, false);
            goto next;
        default:
            fail("unexpected character", pos);
        }

    next: // after a value: a comma or the end of its container
        if (depth == 0) goto done;
        ++members;
        skipBlanks(2 * depth - 1);
        if (pos < n && p[pos] == ',') {
            ++pos;
            if (inObject) goto member;
            skipBlanks(2 * depth + 1);
            keyOffset = 0;
            keyLength = 0;
            goto value;
        }
        if (!(pos < n && p[pos] == std::uint8_t(inObject ? '}' : ']'))) expectedAt(inObject ? '}' : ']', pos);
        ++pos;
        goto closed;

    member: // a key, its colon, and on to its value
        skipBlanks(2 * depth + 1);
        if (!(pos < n && p[pos] == '"')) expectedAt('"', pos);
        string(keyOffset, keyLength);
        skipBlanks(1);
        if (!(pos < n && p[pos] == ':')) expectedAt(':', pos);
        ++pos;
        skipBlanks(1);
        goto value;

    closed: // the container's closing bracket is read
        nodes[current].a = count;
        nodes[current].b = members;
        if (--depth == 0) goto done;
        current = stack[depth - 1].index;
        members = stack[depth - 1].members;
        inObject = stack[depth - 1].object;
        goto next;

    done:
        skipBlanks(0);
        if (pos < n) fail("unexpected trailing characters", pos);
        pos_ = pos;
        byteCount_ = out;
        nodeCount_ = count;
    }
    std::uint32_t nodeCount() const { return nodeCount_; }
    std::uint32_t byteCount() const { return std::uint32_t(byteCount_); }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    JSONParseRoom& room_;
    const JSONDocument* document_;
    JSONNode* nodes_;
    std::uint32_t nodeCount_ = 0;
    std::uint32_t nodeCapacity_;
    char* bytes_;
    std::size_t byteCount_ = 0;

    void append(const void* data, std::size_t size) {
        std::memcpy(bytes_ + byteCount_, data, size);
        byteCount_ += size;
    }
    void appendByte(char c) { bytes_[byteCount_++] = c; }
    void appendCodePoint(std::uint32_t c) {
        char out[4];
        std::size_t size = 0;
        if (c < 0x80) {
            out[size++] = char(c);
        } else if (c < 0x800) {
            out[size++] = char(0xC0 | (c >> 6));
            out[size++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[size++] = char(0xE0 | (c >> 12));
            out[size++] = char(0x80 | ((c >> 6) & 0x3F));
            out[size++] = char(0x80 | (c & 0x3F));
        } else {
            out[size++] = char(0xF0 | (c >> 18));
            out[size++] = char(0x80 | ((c >> 12) & 0x3F));
            out[size++] = char(0x80 | ((c >> 6) & 0x3F));
            out[size++] = char(0x80 | (c & 0x3F));
        }
        append(out, size);
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void fail(const char* message, std::size_t offset) {
        throw JSONParseError(message, offset);
    }

    static bool isBlank(std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // The end of the run of spaces (indentation) from `pos`, found many at a
    // time.
    static std::size_t spacesEnd(const std::uint8_t* p, std::size_t n, std::size_t pos) {
#if defined(__SSE2__)
        while (n - pos >= 16) {
            const unsigned spaces = bytesEqual(loadChunk(p + pos), ' ');
            if (spaces != 0xFFFF) return pos + unsigned(std::countr_zero(~spaces));
            pos += 16;
        }
#endif
        while (n - pos >= 8) {
            const std::uint64_t others = load(p + pos) ^ (ones * ' ');
            if (others != 0) {
                if constexpr (std::endian::native == std::endian::little)
                    return pos + unsigned(std::countr_zero(others)) / 8;
                break;
            }
            pos += 8;
        }
        while (pos < n && p[pos] == ' ')
            ++pos;
        return pos;
    }

    void expect(char c) {
        if (pos_ < n_ && p_[pos_] == std::uint8_t(c)) [[likely]] {
            ++pos_;
            return;
        }
        expected(c);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void expected(char c) const { expectedAt(c, pos_); }

    [[noreturn, gnu::noinline, gnu::cold]] static void expectedAt(char c, std::size_t offset) {
        std::string message = "expected '";
        message.push_back(c);
        message.push_back('\'');
        throw JSONParseError(std::move(message), offset);
    }

    [[gnu::noinline]] void growNodes() {
        // Each node starts at a byte of its own, so the count stays below the
        // text's length, itself bounded.
        room_.reserveNodes(std::max<std::size_t>(64, std::size_t(nodeCapacity_) * 2));
        nodes_ = room_.nodes;
        nodeCapacity_ = std::uint32_t(std::min<std::size_t>(room_.nodeCapacity, 0xFFFFFFF0u));
    }

    // Keeps the room for the rest of the input after a text of `length`
    // bytes written at `offset`.
    [[gnu::noinline]] void growBytes(std::size_t offset, std::size_t length) {
        const std::size_t needed = offset + length + (n_ - pos_) + JSONParseRoom::slack;
        if (needed <= room_.byteCapacity) return;
        room_.reserveBytes(std::max(needed, room_.byteCapacity + room_.byteCapacity / 2));
        bytes_ = room_.bytes;
    }

    // Copies the bytes that need no care in a string to the byte buffer, a
    // chunk at a time; `high` collects whether any byte was 0x80 or above.
    // A whole chunk is stored even where the string ends within it: the room
    // always has space for the rest of the input and a chunk more.
    [[gnu::always_inline]] void copyPlain(bool& high) {
#if defined(__SSE2__)
        Chunk collected = _mm_setzero_si128();
        while (n_ - pos_ >= 16) {
            const Chunk chunk = loadChunk(p_ + pos_);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes_ + byteCount_), chunk);
            const unsigned stops = stringStops(chunk);
            if (stops == 0) {
                collected = _mm_or_si128(collected, chunk);
                pos_ += 16;
                byteCount_ += 16;
                continue;
            }
            const unsigned before = unsigned(std::countr_zero(stops));
            high |= highBytes(collected) != 0 || (highBytes(chunk) & ((1u << before) - 1)) != 0;
            pos_ += before;
            byteCount_ += before;
            return;
        }
        high |= highBytes(collected) != 0;
#endif
        std::uint64_t gathered = 0;
        while (n_ - pos_ >= 8) {
            const std::uint64_t word = load(p_ + pos_);
            std::memcpy(bytes_ + byteCount_, &word, sizeof word);
            const std::uint64_t stops = hasStringStop(word);
            if (stops == 0) {
                gathered |= word;
                pos_ += 8;
                byteCount_ += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The lowest flagged byte is exact (borrows only reach higher bytes).
                const unsigned before = unsigned(std::countr_zero(stops)) / 8;
                if (before > 0) gathered |= word & ((std::uint64_t(1) << (8 * before)) - 1);
                pos_ += before;
                byteCount_ += before;
                high |= (gathered & highs) != 0;
                return;
            }
            break;
        }
        high |= (gathered & highs) != 0;
        while (pos_ < n_) {
            const std::uint8_t c = p_[pos_];
            if (c == '"' || c == '\\' || c < 0x20) return;
            high |= c >= 0x80;
            bytes_[byteCount_++] = char(c);
            ++pos_;
        }
    }

    // The decoded text goes to the byte buffer: its offset and length.
    [[gnu::noinline]] std::pair<std::uint32_t, std::uint32_t> parseString() {
        expect('"');
        const std::size_t outStart = byteCount_;
#if defined(__SSE2__)
        // Most keys and texts are short and plain: they end within one chunk.
        if (n_ - pos_ >= 16) {
            const Chunk chunk = loadChunk(p_ + pos_);
            const unsigned stops = stringStops(chunk);
            const unsigned before = unsigned(std::countr_zero(stops | 0x10000u));
            if (before < 16 && p_[pos_ + before] == '"' && (highBytes(chunk) & ((1u << before) - 1)) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes_ + byteCount_), chunk);
                pos_ += before + 1;
                byteCount_ += before;
                narrow(byteCount_, pos_);
                return {std::uint32_t(outStart), before};
            }
        }
#endif
        bool high = false;
        copyPlain(high);
        if (!(pos_ < n_ && p_[pos_] == '"')) {
            while (true) {
                if (pos_ >= n_) fail("unterminated string", n_);
                std::uint8_t c = p_[pos_];
                if (c == '"') break;
                if (c < 0x20) fail("control character in string", pos_ + 1);
                if (c != '\\') {
                    copyPlain(high);
                    continue;
                }
                ++pos_;
                if (pos_ >= n_) fail("unterminated escape", n_);
                std::uint8_t letter = p_[pos_++];
                switch (letter) {
                case '"':
                case '\\':
                case '/':
                    appendByte(char(letter));
                    break;
                case 'b':
                    appendByte('\b');
                    break;
                case 'f':
                    appendByte('\f');
                    break;
                case 'n':
                    appendByte('\n');
                    break;
                case 'r':
                    appendByte('\r');
                    break;
                case 't':
                    appendByte('\t');
                    break;
                case 'u':
                    appendCodePoint(parseUnicodeEscape());
                    high = true;
                    break;
                default:
                    fail("invalid escape", pos_);
                }
            }
        }
        ++pos_; // the closing quote
        if (high) {
            std::string_view decoded(bytes_ + outStart, byteCount_ - outStart);
            if (!isValidUTF8(decoded)) {
                const std::string repaired = repairedUTF8(decoded);
                // U+FFFD for an invalid byte may make the text longer than its input.
                if (outStart + repaired.size() > 0xFFFFFFF0u) tooLarge(pos_);
                growBytes(outStart, repaired.size());
                byteCount_ = outStart;
                append(repaired.data(), repaired.size());
            }
        }
        narrow(byteCount_, pos_);
        return {std::uint32_t(outStart), std::uint32_t(byteCount_ - outStart)};
    }

    static int hexDigit(std::uint8_t c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::uint32_t parseHex4() {
        if (n_ - pos_ < 4) fail("invalid \\u escape", pos_);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int d = hexDigit(p_[pos_ + i]);
            if (d < 0) fail("invalid \\u escape", pos_);
            value = value * 16 + std::uint32_t(d);
        }
        pos_ += 4;
        return value;
    }

    std::uint32_t parseUnicodeEscape() {
        std::uint32_t first = parseHex4();
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (!(n_ - pos_ >= 2 && p_[pos_] == '\\' && p_[pos_ + 1] == 'u')) fail("lone surrogate", pos_);
            pos_ += 2;
            std::uint32_t second = parseHex4();
            if (second < 0xDC00 || second > 0xDFFF) fail("invalid surrogate pair", pos_);
            return 0x10000 + (first - 0xD800) * 0x400 + (second - 0xDC00);
        }
        if (first >= 0xDC00 && first <= 0xDFFF) fail("invalid code point", pos_);
        return first;
    }

    static bool literalAt(const std::uint8_t* p, std::size_t n, std::size_t pos, std::string_view literal) {
        return n - pos >= literal.size() && std::memcmp(p + pos, literal.data(), literal.size()) == 0;
    }

    static bool isNumberByte(std::uint8_t c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }
    // The end of the run of digits from `at`.
    static std::size_t digitsFrom(const std::uint8_t* p, std::size_t n, std::size_t at) {
        while (at < n && unsigned(p[at] - '0') < 10u)
            ++at;
        return at;
    }
};

namespace {

// Texts up to this length are parsed in the thread's scratch room and copied
// into a block of their exact size: many short documents (the lines of a
// log) then lie close together, with no room left unused between them.
// Longer ones are parsed straight into blocks of their own.
constexpr std::size_t shortText = 65536;

struct JSONScratch {
    JSONParseRoom room;
    ~JSONScratch() { room.clear(); }
};

thread_local JSONScratch scratch;

// A root that needs no document (null, true, false).
std::optional<JSONValue> plainRoot(const JSONNode* nodes, std::uint32_t nodeCount) {
    const JSONValue& root = nodes[0].self;
    if (nodeCount == 1 && (root.isNull() || root.isBool()))
        return root.isNull() ? JSONValue() : JSONValue::boolean(*root.boolValue());
    return std::nullopt;
}

// Frees a document no handle owns yet (a failed parse).
struct Unowned {
    JSONDocument* document;
    ~Unowned() {
        if (document) document->release();
    }
};

// Gives a room's blocks to their document when the parse ends, thrown or not.
struct RoomOwner {
    JSONParseRoom& room;
    JSONDocument* document;
    ~RoomOwner() {
        document->nodes_ = room.nodes;
        document->bytes_ = room.bytes;
    }
};

void checkSize(std::size_t size) {
    if (size > 0xFFFFFFF0u) tooLarge(0);
}

JSONValue parseShort(const std::uint8_t* bytes, std::size_t size) {
    JSONParseRoom& room = scratch.room;
    room.prepare(size);
    JSONParser parser(bytes, size, room, nullptr);
    parser.parseDocument();
    const std::uint32_t nodeCount = parser.nodeCount();
    if (std::optional<JSONValue> plain = plainRoot(room.nodes, nodeCount)) return *plain;
    JSONDocument* document = JSONDocument::oneBlock(nodeCount, parser.byteCount());
    JSONNode* nodes = document->mutableNodes();
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        std::memcpy(static_cast<void*>(nodes + i), room.nodes + i, sizeof(JSONNode));
        JSONParser::rehome(nodes[i].self, document);
    }
    if (document->byteCount > 0) std::memcpy(document->bytes_, room.bytes, document->byteCount);
    return JSONParser::rootOf(document);
}

JSONValue parseLong(const std::uint8_t* bytes, std::size_t size) {
    auto* document = new (JSONDocument::allocate(sizeof(JSONDocument))) JSONDocument;
    document->ownNodes = true;
    document->ownBytes = true;
    Unowned owned{document};
    JSONParseRoom room;
    {
        RoomOwner owner{room, document};
        room.prepare(size);
        JSONParser parser(bytes, size, room, document);
        parser.parseDocument();
        document->nodeCount = parser.nodeCount();
        document->byteCount = parser.byteCount();
        // The room left unused goes back (the nodes may move: their handles
        // name the header, which stays).
        if (void* nodes = std::realloc(static_cast<void*>(room.nodes), document->nodeCount * sizeof(JSONNode)))
            room.nodes = static_cast<JSONNode*>(nodes);
        if (document->byteCount == 0) {
            std::free(room.bytes);
            room.bytes = nullptr;
        } else if (void* kept = std::realloc(room.bytes, document->byteCount)) {
            room.bytes = static_cast<char*>(kept);
        }
    }
    if (std::optional<JSONValue> plain = plainRoot(document->nodes(), document->nodeCount)) return *plain;
    return JSONParser::rootOf(std::exchange(owned.document, nullptr));
}

} // namespace

JSONValue JSONValue::parse(std::string_view text) {
    return parseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

JSONValue JSONValue::parseBytes(const std::uint8_t* bytes, std::size_t size) {
    checkSize(size);
    return size <= shortText ? parseShort(bytes, size) : parseLong(bytes, size);
}

JSONReusingParser::~JSONReusingParser() {
    value_ = JSONValue();
    if (held_) held_->release();
}

// held_: the document parsed into, with room for nodeCapacity_ nodes and
// byteCapacity_ bytes; this parser holds one reference of it, value_ another.
const JSONValue& JSONReusingParser::parse(std::string_view text) {
    checkSize(text.size());
    value_ = JSONValue();
    // The room is free for reuse when no handle but this parser's holds it.
    if (held_ && held_->references.load(std::memory_order_acquire) != 1) {
        held_->release();
        held_ = nullptr;
    }
    if (!held_) {
        auto* document = new (JSONDocument::allocate(sizeof(JSONDocument))) JSONDocument;
        document->ownNodes = true;
        document->ownBytes = true;
        held_ = document;
        nodeCapacity_ = 0;
        byteCapacity_ = 0;
    }
    auto* document = const_cast<JSONDocument*>(held_);
    JSONParseRoom room{document->nodes_, nodeCapacity_, document->bytes_, byteCapacity_};
    {
        RoomOwner owner{room, document};
        struct Capacities {
            JSONParseRoom& room;
            std::size_t& nodes;
            std::size_t& bytes;
            ~Capacities() {
                nodes = room.nodeCapacity;
                bytes = room.byteCapacity;
            }
        } capacities{room, nodeCapacity_, byteCapacity_};
        document->nodeCount = 0;
        document->byteCount = 0;
        room.prepare(text.size());
        JSONParser parser(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), room, document);
        parser.parseDocument();
        document->nodeCount = parser.nodeCount();
        document->byteCount = parser.byteCount();
    }
    if (std::optional<JSONValue> plain = plainRoot(document->nodes(), document->nodeCount)) {
        value_ = *plain;
        return value_;
    }
    document->retain();
    value_ = JSONParser::rootOf(document);
    return value_;
}

std::vector<JSONValue> JSONValue::parseLines(std::string_view text) {
    std::vector<JSONValue> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!feed) feed = end;
        if (feed > p) {
            try {
                values.push_back(parse(std::string_view(p, std::size_t(feed - p))));
            } catch (const JSONParseError&) {
                // An unreadable line is left out.
            }
        }
        p = feed < end ? feed + 1 : end;
    }
    return values;
}

// ---------------------------------------------------------------------------
// Access

JSONMemberView JSONMemberRange::iterator::operator*() const {
    return JSONMemberView{document_->key(index_), document_->node(index_).self};
}

JSONMemberRange::iterator& JSONMemberRange::iterator::operator++() {
    index_ = document_->end(index_);
    return *this;
}

JSONMemberView JSONMemberRange::operator[](std::size_t i) const {
    auto it = begin();
    while (i-- > 0)
        ++it;
    return *it;
}

JSONMemberView JSONMemberRange::at(std::size_t i) const {
    if (i >= count_) throw std::out_of_range("JSON member index out of range");
    return (*this)[i];
}

const JSONValue& JSONItemRange::iterator::operator*() const {
    return document_->node(index_).self;
}

JSONItemRange::iterator& JSONItemRange::iterator::operator++() {
    index_ = document_->end(index_);
    return *this;
}

const JSONValue& JSONItemRange::operator[](std::size_t i) const {
    auto it = begin();
    while (i-- > 0)
        ++it;
    return *it;
}

const JSONValue& JSONItemRange::at(std::size_t i) const {
    if (i >= count_) throw std::out_of_range("JSON item index out of range");
    return (*this)[i];
}

JSONMemberRange JSONValue::members() const {
    if (kind_ != Kind::object) return {};
    const JSONNode& node = document_->node(index_);
    return JSONMemberRange(document_, index_ + 1, node.a, node.b);
}

JSONItemRange JSONValue::items() const {
    if (kind_ != Kind::array) return {};
    const JSONNode& node = document_->node(index_);
    return JSONItemRange(document_, index_ + 1, node.a, node.b);
}

const JSONValue* JSONValue::find(std::string_view key) const {
    if (kind_ != Kind::object) return nullptr;
    const JSONDocument& document = *document_;
    const std::uint32_t end = document.node(index_).a;
    for (std::uint32_t i = index_ + 1; i < end; i = document.end(i)) {
        const JSONNode& node = document.node(i);
        if (node.keyLength == key.size() && document.text(node.keyOffset, node.keyLength) == key)
            return &node.self;
    }
    return nullptr;
}

std::optional<JSONValue> JSONValue::operator[](std::string_view key) const {
    if (const JSONValue* value = find(key)) return *value;
    return std::nullopt;
}

std::optional<JSONValue> JSONValue::valueAt(const Path& path) const {
    const JSONValue* current = this;
    for (const std::string& key : path) {
        current = current->find(key);
        if (!current) return std::nullopt;
    }
    return *current;
}

const JSONValue* JSONValue::findAt(std::initializer_list<std::string_view> path) const {
    const JSONValue* current = this;
    for (std::string_view key : path) {
        current = current->find(key);
        if (!current) return nullptr;
    }
    return current;
}

JSONText JSONValue::stringPtr() const {
    if (kind_ != Kind::string) return std::nullopt;
    const JSONNode& node = document_->node(index_);
    return document_->text(node.a, node.b);
}

std::optional<std::string> JSONValue::stringValue() const {
    if (auto text = stringPtr()) return std::string(*text);
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    if (kind_ == Kind::boolean) return bool_;
    return std::nullopt;
}

JSONText JSONValue::numberText() const {
    if (kind_ != Kind::number) return std::nullopt;
    const JSONNode& node = document_->node(index_);
    return document_->text(node.a, node.b);
}

std::optional<double> JSONValue::doubleValue() const {
    auto text = numberText();
    if (!text) return std::nullopt;
    return parseDouble(*text);
}

std::optional<std::int64_t> JSONValue::intValue() const {
    std::optional<double> value = doubleValue();
    if (!value || std::trunc(*value) != *value || !(std::fabs(*value) < 9007199254740992.0))
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// ---------------------------------------------------------------------------
// Editing

namespace {

JSONValue::Members copiedMembers(const JSONValue& object) {
    JSONValue::Members list;
    JSONMemberRange range = object.members();
    list.reserve(range.size());
    for (auto [key, value] : range)
        list.push_back(JSONMember{std::string(key), value});
    return list;
}

JSONValue settingFrom(const JSONValue& receiver, const JSONValue::Path& path, std::size_t index,
                      const JSONValue& value) {
    if (index == path.size()) return value;
    const std::string& key = path[index];
    JSONValue::Members list = copiedMembers(receiver);
    bool found = false;
    for (JSONMember& member : list) {
        if (member.key != key) continue;
        member.value = settingFrom(member.value, path, index + 1, value);
        found = true;
    }
    if (!found) list.push_back(JSONMember{key, settingFrom(JSONValue(), path, index + 1, value)});
    return JSONValue::object(list);
}

JSONValue removingFrom(const JSONValue& receiver, const JSONValue::Path& path, std::size_t index) {
    if (index == path.size() || !receiver.isObject()) return receiver;
    const std::string& key = path[index];
    if (!receiver.find(key)) return receiver;
    JSONValue::Members list;
    for (auto [memberKey, memberValue] : receiver.members()) {
        if (memberKey != key)
            list.push_back(JSONMember{std::string(memberKey), memberValue});
        else if (index + 1 < path.size())
            list.push_back(JSONMember{key, removingFrom(memberValue, path, index + 1)});
    }
    return JSONValue::object(list);
}

} // namespace

JSONValue JSONValue::setting(const Path& path, const JSONValue& value) const {
    return settingFrom(*this, path, 0, value);
}

JSONValue JSONValue::removing(const Path& path) const {
    return removingFrom(*this, path, 0);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void writeString(std::string_view text, std::string& out) {
    std::string repaired;
    if (hasHighBytes(text) && !isValidUTF8(text)) {
        repaired = repairedUTF8(text);
        text = repaired;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = bytes[i];
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(reinterpret_cast<const char*>(bytes + runStart), i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(reinterpret_cast<const char*>(bytes + runStart), n - runStart);
    out.push_back('"');
}

} // namespace

void JSONValue::writeInto(std::string& out, int level) const {
    const std::size_t inner = 2 * std::size_t(level + 1);
    switch (kind_) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(bool_ ? "true" : "false");
        return;
    case Kind::number:
        out.append(*numberText());
        return;
    case Kind::string:
        writeString(*stringPtr(), out);
        return;
    case Kind::object: {
        JSONMemberRange list = members();
        if (list.empty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        std::size_t left = list.size();
        for (auto [key, value] : list) {
            out.append(inner, ' ');
            writeString(key, out);
            out.append(": ");
            value.writeInto(out, level + 1);
            out.append(--left > 0 ? ",\n" : "\n");
        }
        out.append(inner - 2, ' ');
        out.push_back('}');
        return;
    }
    case Kind::array: {
        JSONItemRange list = items();
        if (list.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        std::size_t left = list.size();
        for (const JSONValue& item : list) {
            out.append(inner, ' ');
            item.writeInto(out, level + 1);
            out.append(--left > 0 ? ",\n" : "\n");
        }
        out.append(inner - 2, ' ');
        out.push_back(']');
        return;
    }
    }
}

std::string JSONValue::serialized() const {
    std::string out;
    writeInto(out, 0);
    return out;
}

// ---------------------------------------------------------------------------
// Equality

bool JSONValue::operator==(const JSONValue& other) const {
    if (kind_ != other.kind_) return false;
    if (document_ && document_ == other.document_ && index_ == other.index_) return true;
    switch (kind_) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return bool_ == other.bool_;
    case Kind::number:
        return numberText() == other.numberText();
    case Kind::string:
        return stringPtr() == other.stringPtr();
    case Kind::object: {
        JSONMemberRange mine = members(), theirs = other.members();
        if (mine.size() != theirs.size()) return false;
        auto it = theirs.begin();
        for (auto [key, value] : mine) {
            auto [otherKey, otherValue] = *it;
            if (key != otherKey || !(value == otherValue)) return false;
            ++it;
        }
        return true;
    }
    case Kind::array: {
        JSONItemRange mine = items(), theirs = other.items();
        if (mine.size() != theirs.size()) return false;
        auto it = theirs.begin();
        for (const JSONValue& value : mine) {
            if (!(value == *it)) return false;
            ++it;
        }
        return true;
    }
    }
    return false;
}

} // namespace tessaline
