#include "core/inline_markdown.h"

#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

namespace tessaline::InlineMarkdown {

namespace {

constexpr bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isMarkdownWhitespace(char32_t c) {
    if (c < 0x80) return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isMarkdownPunctuation(char32_t c) {
    if (c < 0x80) return isAsciiPunctuation(c);
    const int8_t type = u_charType(static_cast<UChar32>(c));
    switch (type) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
        return true;
    default:
        return false;
    }
}

// The code point that ends just before `index`; a line start counts as a space.
char32_t codePointBefore(std::string_view text, std::size_t index) {
    if (index == 0) return U' ';
    if (static_cast<unsigned char>(text[index - 1]) < 0x80) return static_cast<unsigned char>(text[index - 1]);
    int32_t offset = static_cast<int32_t>(index);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, offset, c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The code point that starts at `index`; the text's end counts as a space.
char32_t codePointAt(std::string_view text, std::size_t index) {
    if (index >= text.size()) return U' ';
    if (static_cast<unsigned char>(text[index]) < 0x80) return static_cast<unsigned char>(text[index]);
    int32_t offset = static_cast<int32_t>(index);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// How a delimiter run's neighbour counts when deciding whether the run can
// open or close: white space (also the text's start and end), punctuation, or
// anything else.
enum class Neighbour : std::uint8_t { other, space, punctuation };

constexpr std::array<Neighbour, 128> kAsciiNeighbours = [] {
    std::array<Neighbour, 128> kinds{};
    for (char32_t c = 0; c < 128; ++c) {
        if (c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D) {
            kinds[c] = Neighbour::space;
        } else if (isAsciiPunctuation(c)) {
            kinds[c] = Neighbour::punctuation;
        }
    }
    return kinds;
}();

Neighbour wideNeighbour(char32_t c) {
    if (isMarkdownWhitespace(c)) return Neighbour::space;
    return isMarkdownPunctuation(c) ? Neighbour::punctuation : Neighbour::other;
}

inline Neighbour neighbour(char32_t c) { return c < 0x80 ? kAsciiNeighbours[c] : wideNeighbour(c); }

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// How many "[" may wait for their "]" at once; a "[" beyond that stays text.
constexpr std::size_t kMaxOpenBrackets = 1000;
// How deeply parentheses may nest inside a link destination.
constexpr std::size_t kMaxDestinationParens = 8;

// The bytes a link destination's scan has to look at.
constexpr std::array<bool, 256> kDestinationStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c <= 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
    stops['('] = stops[')'] = stops['\\'] = true;
    return stops;
}();

// The bytes that may start inline syntax; everything else is literal text.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (char c : std::string_view("\\`<[]*_~")) special[static_cast<unsigned char>(c)] = true;
    return special;
}();

constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// One piece of the parsed text, in text order: a stretch of the parser's
// buffer that ends at `end` and starts where the node before it ends. Code
// spans and autolinks hold their own text there; every other node holds the
// literal text that follows its marker (a "[", a delimiter run, a link's end;
// none for plain text), and the marker itself is not in the buffer. Hostile
// text makes a node of nearly every byte, so a node is kept to twelve bytes.
struct Node {
    enum Type : unsigned { text, code, autolink, bracket, linkEnd, delimiter };
    // Spans a delimiter closes before its remaining characters and opens
    // after them, as four-bit counters in `spans`: single-character spans
    // (emphasis, or strikethrough for "~") and strong emphasis.
    enum Spans : unsigned { closesOne, closesTwo, opensOne, opensTwo };

    std::uint32_t end;
    // autolink: index into the targets; bracket: the same once it starts a
    // link (kNoIndex: a literal "["); delimiter: characters not yet used.
    std::uint32_t aux;
    unsigned type : 3;
    unsigned character : 2;  // delimiter: index into kDelimiters
    unsigned lengthMod3 : 2;
    unsigned canOpen : 1;
    unsigned canClose : 1;
    unsigned spans : 16;

    static Node make(Type type, std::uint32_t end, std::uint32_t aux = kNoIndex) {
        Node node;
        node.end = end;
        node.aux = aux;
        node.type = type;
        node.character = 0;
        node.lengthMod3 = 0;
        node.canOpen = 0;
        node.canClose = 0;
        node.spans = 0;
        return node;
    }
};
static_assert(sizeof(Node) == 12 && std::is_trivially_default_constructible_v<Node>);

constexpr std::string_view kDelimiters = "*_~";
constexpr std::size_t kStrikethrough = 2;

// Runs of each delimiter character, for the characters a run leaves unused.
constexpr std::size_t kShortRun = 64;
constexpr std::array<std::array<char, kShortRun>, 3> kShortRuns = [] {
    std::array<std::array<char, kShortRun>, 3> runs{};
    for (std::size_t d = 0; d < 3; ++d) runs[d].fill(kDelimiters[d]);
    return runs;
}();

struct Bracket {
    std::uint32_t node;  // the "[" node
};

// An array of plain items for the hot loops: room for the expected count is
// taken at once and touched only as items are written (untouched room costs
// address space only), and adding an item is a store, not a library call.
template <typename T>
class Slab {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>);

public:
    explicit Slab(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)), items_(new T[capacity_]) {}

    std::uint32_t size() const { return static_cast<std::uint32_t>(size_); }
    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    T& operator[](std::uint32_t index) { return items_[index]; }
    const T& operator[](std::uint32_t index) const { return items_[index]; }
    T& back() { return items_[size_ - 1]; }

    void push(const T& item) {
        if (size_ == capacity_) grow(1);
        items_[size_++] = item;
    }
    void append(const T* items, std::size_t count) {
        if (count > capacity_ - size_) grow(count);
        if (count == 1) {
            items_[size_] = *items;
        } else {
            std::memcpy(items_.get() + size_, items, count * sizeof(T));
        }
        size_ += count;
    }

private:
    std::size_t capacity_;
    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0;

    void grow(std::size_t extra) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + extra);
        std::unique_ptr<T[]> items(new T[capacity]);
        std::memcpy(items.get(), items_.get(), size_ * sizeof(T));
        items_ = std::move(items);
        capacity_ = capacity;
    }
};

// One pass over the text, on the model of the CommonMark reference parser:
// code spans, autolinks and escapes are read where they start; "[" goes on a
// bracket stack and "*", "_", "~" runs become delimiter nodes; a "]" followed
// by a destination makes a link of the nodes since its "[" (emphasis inside is
// resolved first) and drops every earlier "[". Emphasis is resolved once at the
// end with a lowest opener per kind of closer, so no part of the text is read
// more than a bounded number of times.
class Parser {
public:
    // Every node but the first takes at least one byte of the text, and the
    // buffer never holds more than the text.
    explicit Parser(std::string_view text) : text_(text), buffer_(text.size()), nodes_(text.size() + 1) {
        nodes_.push(Node::make(Node::text, 0));
        indexBacktickRuns();
    }

    StyledText run() {
        scan();
        processEmphasis(0);
        return flatten();
    }

private:
    std::string_view text_;
    Slab<char> buffer_;
    Slab<Node> nodes_;
    std::vector<SharedText> targets_;
    std::vector<Bracket> brackets_;
    // Node ranges whose emphasis is resolved (link texts), in text order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resolved_;
    // Delimiter nodes that may still open, while emphasis is resolved.
    std::unique_ptr<std::uint32_t[]> openers_;
    std::size_t openersCapacity_ = 0;
    // Spans counted beyond a full four-bit counter, by node index * 4 + counter.
    std::unordered_map<std::uint64_t, std::uint32_t> spansBeyond_;

    // Maximal backtick runs, and per run length the runs of that length.
    std::vector<std::pair<std::size_t, std::size_t>> backtickRuns_;  // start, length
    struct RunsOfLength {
        std::vector<std::size_t> runs;
        std::size_t next = 0;
    };
    std::unordered_map<std::size_t, RunsOfLength> runsByLength_;
    std::size_t currentRun_ = 0;

    // Last scan for a title closer, per closer: from where, and where it ended.
    struct TitleScan {
        std::size_t from = std::string_view::npos;
        std::size_t found = 0;
    };
    std::array<TitleScan, 3> titleScans_;

    // The last link destination whose parentheses nested too deep: the "("
    // that was one too many, and the ones open before it, in text order.
    struct DeepScan {
        std::size_t failedAt = std::string_view::npos;
        std::array<std::size_t, kMaxDestinationParens> open{};
    };
    DeepScan deepScan_;

    void indexBacktickRuns() {
        for (std::size_t i = text_.find('`'); i != std::string_view::npos; i = text_.find('`', i)) {
            const std::size_t length = runLength(i, '`');
            runsByLength_[length].runs.push_back(backtickRuns_.size());
            backtickRuns_.emplace_back(i, length);
            i += length;
        }
    }

    std::size_t runLength(std::size_t at, char c) const {
        std::size_t end = at;
        while (end < text_.size() && text_[end] == c) ++end;
        return end - at;
    }

    // Literal text, after whatever came last.
    void appendText(std::string_view piece) {
        startText();
        buffer_.append(piece.data(), piece.size());
        nodes_.back().end = buffer_.size();
    }
    void appendText(char c) {
        startText();
        buffer_.push(c);
        nodes_.back().end = buffer_.size();
    }
    void startText() {
        const unsigned last = nodes_.back().type;
        if (last == Node::code || last == Node::autolink) addNode(Node::text);
    }

    // A node whose own text (code spans, autolinks) is `own`.
    std::uint32_t addNode(Node::Type type, std::string_view own, std::uint32_t aux = kNoIndex) {
        buffer_.append(own.data(), own.size());
        return addNode(type, aux);
    }
    std::uint32_t addNode(Node::Type type, std::uint32_t aux = kNoIndex) {
        nodes_.push(Node::make(type, buffer_.size(), aux));
        return nodes_.size() - 1;
    }

    void scan() {
        std::size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (!kSpecial[static_cast<unsigned char>(c)]) {
                std::size_t end = i + 1;
                while (end < text_.size() && !kSpecial[static_cast<unsigned char>(text_[end])]) ++end;
                appendText(text_.substr(i, end - i));
                i = end;
            } else if (c == '\\') {
                if (i + 1 < text_.size() && isAsciiPunctuation(static_cast<unsigned char>(text_[i + 1]))) {
                    appendText(text_[i + 1]);
                    i += 2;
                } else {
                    appendText(c);
                    ++i;
                }
            } else if (c == '`') {
                i = scanCodeSpan(i);
            } else if (c == '<') {
                i = scanAutolink(i);
            } else if (c == '[') {
                i = scanOpenBracket(i);
            } else if (c == ']') {
                i = scanCloseBracket(i);
            } else {
                i = scanDelimiterRun(i, c);
            }
        }
    }

    // A code span opened by the backticks at `at` (to the end of their run);
    // it closes at the next run of exactly as many backticks.
    std::size_t scanCodeSpan(std::size_t at) {
        while (currentRun_ + 1 < backtickRuns_.size() && backtickRuns_[currentRun_ + 1].first <= at) ++currentRun_;
        const auto [runStart, runLengthTotal] = backtickRuns_[currentRun_];
        const std::size_t length = runStart + runLengthTotal - at;
        RunsOfLength& candidates = runsByLength_[length];
        while (candidates.next < candidates.runs.size() && candidates.runs[candidates.next] <= currentRun_) {
            ++candidates.next;
        }
        if (candidates.next == candidates.runs.size()) {
            appendText(text_.substr(at, length));
            return at + length;
        }
        const std::size_t close = backtickRuns_[candidates.runs[candidates.next]].first;
        std::string_view content = text_.substr(at + length, close - at - length);
        const bool allSpaces = content.find_first_not_of(' ') == std::string_view::npos;
        if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && !allSpaces) {
            content = content.substr(1, content.size() - 2);
        }
        addNode(Node::code, content);
        return close + length;
    }

    std::size_t scanAutolink(std::size_t at) {
        std::size_t close = at + 1;
        while (close < text_.size() && text_[close] != '>' && text_[close] != '<' &&
               static_cast<unsigned char>(text_[close]) > 0x20) {
            ++close;
        }
        if (close < text_.size() && text_[close] == '>') {
            const std::string_view inner = text_.substr(at + 1, close - at - 1);
            if (auto target = autolinkTarget(inner)) {
                addNode(Node::autolink, inner, static_cast<std::uint32_t>(targets_.size()));
                targets_.push_back(std::move(*target));
                return close + 1;
            }
        }
        appendText('<');
        return at + 1;
    }

    static std::optional<std::string> autolinkTarget(std::string_view inner) {
        for (char c : inner) {
            if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>') return std::nullopt;
        }
        // scheme:rest, the scheme 2 to 32 characters of ASCII letters, digits, "+", ".", "-".
        const std::size_t colon = inner.find(':');
        if (colon != std::string_view::npos && colon >= 2 && colon <= 32 &&
            isAsciiLetter(static_cast<unsigned char>(inner[0]))) {
            bool schemeOk = true;
            for (std::size_t k = 1; k < colon; ++k) {
                const unsigned char s = static_cast<unsigned char>(inner[k]);
                if (!(isAsciiLetter(s) || isAsciiDigit(s) || s == '+' || s == '.' || s == '-')) schemeOk = false;
            }
            if (schemeOk) return std::string(inner);
        }
        // local@domain
        const std::size_t atSign = inner.find('@');
        if (atSign != std::string_view::npos && atSign > 0 && atSign + 1 < inner.size() &&
            inner.find('@', atSign + 1) == std::string_view::npos && inner.find('\\') == std::string_view::npos &&
            inner.find('.', atSign) != std::string_view::npos && inner.back() != '.') {
            return "mailto:" + std::string(inner);
        }
        return std::nullopt;
    }

    std::size_t scanOpenBracket(std::size_t at) {
        if (brackets_.size() >= kMaxOpenBrackets) {
            appendText('[');
            return at + 1;
        }
        brackets_.push_back({addNode(Node::bracket)});
        return at + 1;
    }

    std::size_t scanCloseBracket(std::size_t at) {
        if (brackets_.empty()) {
            appendText(']');
            return at + 1;
        }
        const Bracket opener = brackets_.back();
        brackets_.pop_back();
        auto tail = linkTail(at + 1);
        if (!tail) {
            appendText(']');
            return at + 1;
        }
        // Emphasis inside the link text is resolved within it; a link holds no
        // other link, so every "[" still waiting stays text.
        processEmphasis(opener.node + 1);
        if (opener.node + 1 < nodes_.size()) resolved_.emplace_back(opener.node + 1, nodes_.size());
        brackets_.clear();
        nodes_[opener.node].aux = static_cast<std::uint32_t>(targets_.size());
        targets_.push_back(std::move(tail->first));
        addNode(Node::linkEnd);
        return tail->second;
    }

    std::size_t skipSpaces(std::size_t i) const {
        bool sawLineBreak = false;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n')) {
            if (text_[i] == '\n') {
                if (sawLineBreak) break;
                sawLineBreak = true;
            }
            ++i;
        }
        return i;
    }

    static std::string unescaped(std::string_view raw) {
        std::string out;
        out.reserve(raw.size());
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\\' && k + 1 < raw.size() && isAsciiPunctuation(static_cast<unsigned char>(raw[k + 1]))) {
                ++k;
            }
            out += raw[k];
        }
        return out;
    }

    // The closer of a title that opens just before `from`; npos when the text
    // has none. A scan that starts inside the stretch an earlier scan for the
    // same closer covered ends where that one did (both start just after a
    // quote, so escapes pair up alike), which keeps runs of open titles linear.
    std::size_t titleEnd(std::size_t from, char closer) {
        TitleScan& last = titleScans_[closer == '"' ? 0 : closer == '\'' ? 1 : 2];
        if (last.from != std::string_view::npos && from >= last.from &&
            (last.found == std::string_view::npos || from <= last.found)) {
            return last.found;
        }
        std::size_t i = from;
        while (i < text_.size() && text_[i] != closer) i += text_[i] == '\\' && i + 1 < text_.size() ? 2 : 1;
        last.from = from;
        last.found = i < text_.size() ? i : std::string_view::npos;
        return last.found;
    }

    // Where a link destination that is not in angle brackets and starts at
    // `start` ends; nothing when its parentheses do not balance or nest too
    // deep. A scan that fails on depth is remembered: one that starts just
    // after a "(" it left open reads the same bytes up to where it failed,
    // with that many parentheses fewer, so it resumes there. Runs of "[](" or
    // "[a](" thus cost a bounded number of steps per byte.
    std::optional<std::size_t> destinationEnd(std::size_t start) {
        std::array<std::size_t, kMaxDestinationParens> open;  // the "(" not yet closed
        std::size_t depth = 0;
        std::size_t i = start;
        if (deepScan_.failedAt != std::string_view::npos && start > 0 && start <= deepScan_.failedAt) {
            const auto leftOpen = std::lower_bound(deepScan_.open.begin(), deepScan_.open.end(), start - 1);
            if (leftOpen != deepScan_.open.end() && *leftOpen == start - 1) {
                for (auto later = leftOpen + 1; later != deepScan_.open.end(); ++later) open[depth++] = *later;
                open[depth++] = deepScan_.failedAt;
                i = deepScan_.failedAt + 1;
            }
        }
        while (i < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            if (!kDestinationStops[c]) {
                ++i;
                continue;
            }
            if (c <= 0x20) break;
            if (c == '\\' && i + 1 < text_.size()) {
                i += 2;
                continue;
            }
            if (c == '(') {
                if (depth == kMaxDestinationParens) {
                    deepScan_.open = open;
                    deepScan_.failedAt = i;
                    return std::nullopt;
                }
                open[depth++] = i;
            } else if (c == ')') {
                if (depth == 0) break;
                --depth;
            }
            ++i;
        }
        if (depth != 0) return std::nullopt;
        return i;
    }

    // Reads "(destination "title")" at `i`; gives the destination and the
    // index after ")".
    std::optional<std::pair<std::string, std::size_t>> linkTail(std::size_t i) {
        if (i >= text_.size() || text_[i] != '(') return std::nullopt;
        i = skipSpaces(i + 1);
        std::string destination;
        if (i < text_.size() && text_[i] == '<') {
            const std::size_t start = ++i;
            while (i < text_.size() && text_[i] != '>' && text_[i] != '\n' && text_[i] != '<') {
                i += text_[i] == '\\' && i + 1 < text_.size() ? 2 : 1;
            }
            if (i >= text_.size() || text_[i] != '>') return std::nullopt;
            destination = unescaped(text_.substr(start, i - start));
            ++i;
        } else {
            const std::size_t start = i;
            const auto end = destinationEnd(start);
            if (!end) return std::nullopt;
            i = *end;
            destination = unescaped(text_.substr(start, i - start));
        }
        const std::size_t afterDestination = i;
        i = skipSpaces(i);
        if (i < text_.size() && i > afterDestination && (text_[i] == '"' || text_[i] == '\'' || text_[i] == '(')) {
            const std::size_t close = titleEnd(i + 1, text_[i] == '(' ? ')' : text_[i]);
            if (close == std::string_view::npos) return std::nullopt;
            i = skipSpaces(close + 1);
        }
        if (i >= text_.size() || text_[i] != ')') return std::nullopt;
        return std::make_pair(std::move(destination), i + 1);
    }

    std::size_t scanDelimiterRun(std::size_t at, char c) {
        const std::size_t length = runLength(at, c);
        const Neighbour before = neighbour(codePointBefore(text_, at));
        const Neighbour after = neighbour(codePointAt(text_, at + length));
        const bool beforeSpace = before == Neighbour::space, afterSpace = after == Neighbour::space;
        const bool beforePunct = before == Neighbour::punctuation, afterPunct = after == Neighbour::punctuation;
        const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        bool canOpen = leftFlanking, canClose = rightFlanking;
        if (c == '_') {
            canOpen = leftFlanking && (!rightFlanking || beforePunct);
            canClose = rightFlanking && (!leftFlanking || afterPunct);
        }
        if (c == '~' && length > 2) canOpen = canClose = false;

        Node node = Node::make(Node::delimiter, buffer_.size(), static_cast<std::uint32_t>(length));
        node.character = c == '*' ? 0u : c == '_' ? 1u : 2u;
        node.lengthMod3 = static_cast<unsigned>(length % 3) & 3u;
        node.canOpen = canOpen;
        node.canClose = canClose;
        nodes_.push(node);
        return at + length;
    }

    // --- emphasis

    // Closers that found no opener record how far down they looked, per kind
    // of closer, so the next closer of that kind looks no further.
    static std::size_t closerKind(const Node& closer) {
        if (closer.character == kStrikethrough) return 12u + std::min<std::size_t>(closer.aux, 2);
        return 6u * closer.character + (closer.canOpen ? 3u : 0u) + closer.lengthMod3;
    }

    static bool opens(const Node& opener, const Node& closer) {
        if (opener.character != closer.character || !opener.canOpen || opener.aux == 0) return false;
        if (closer.character == kStrikethrough) return opener.aux == closer.aux;
        const bool eitherBoth = opener.canClose || closer.canOpen;
        return !(eitherBoth && (opener.lengthMod3 + closer.lengthMod3) % 3 == 0 &&
                 !(opener.lengthMod3 == 0 && closer.lengthMod3 == 0));
    }

    // Counts a span on a delimiter; counts beyond 15 go to `spansBeyond_`.
    void addSpan(std::uint32_t index, Node::Spans which) {
        Node& node = nodes_[index];
        const unsigned shift = 4u * which;
        if (((node.spans >> shift) & 0xFu) < 0xFu) {
            node.spans += 1u << shift;
        } else {
            ++spansBeyond_[std::uint64_t{index} * 4 + which];
        }
    }

    std::uint64_t spanCount(std::uint32_t index, Node::Spans which) const {
        const unsigned count = (nodes_[index].spans >> (4u * which)) & 0xFu;
        if (count < 0xFu) return count;
        const auto beyond = spansBeyond_.find(std::uint64_t{index} * 4 + which);
        return count + (beyond == spansBeyond_.end() ? 0 : beyond->second);
    }

    // Matches the delimiters of the nodes from `first` on whose emphasis is
    // not resolved yet, left to right: each closer looks down the openers
    // below it (the delimiter stack) for the nearest that fits; the openers
    // between the two leave the stack.
    void processEmphasis(std::uint32_t first) {
        const std::uint32_t last = nodes_.size();
        if (openersCapacity_ < last) {
            openersCapacity_ = std::max<std::size_t>(last, text_.size() + 1);
            openers_.reset(new std::uint32_t[openersCapacity_]);
        }
        std::uint32_t* const openers = openers_.get();
        std::uint32_t top = 0;
        Node* const nodes = nodes_.data();
        std::array<std::int64_t, 15> openersBottom;
        openersBottom.fill(-1);
        std::size_t skip = 0;
        while (skip < resolved_.size() && resolved_[skip].second <= first) ++skip;
        for (std::uint32_t index = first; index < last; ++index) {
            if (skip < resolved_.size() && index == resolved_[skip].first) {
                index = resolved_[skip++].second - 1;
                continue;
            }
            Node& closer = nodes[index];
            if (closer.type != Node::delimiter) continue;
            if (!closer.canClose) {
                if (closer.canOpen) openers[top++] = index;
                continue;
            }
            while (closer.aux > 0) {
                const std::size_t kind = closerKind(closer);
                const std::int64_t limit = openersBottom[kind];
                std::uint32_t k = top;
                while (k > 0 && openers[k - 1] > limit && !opens(nodes[openers[k - 1]], closer)) --k;
                if (k == 0 || openers[k - 1] <= limit) {
                    openersBottom[kind] = top == 0 ? -1 : std::int64_t{openers[top - 1]};
                    if (closer.canOpen) openers[top++] = index;
                    break;
                }
                const std::uint32_t openerIndex = openers[k - 1];
                Node& opener = nodes[openerIndex];
                const std::uint32_t use = closer.character == kStrikethrough   ? closer.aux
                                          : closer.aux >= 2 && opener.aux >= 2 ? 2u
                                                                               : 1u;
                opener.aux -= use;
                closer.aux -= use;
                const bool strong = closer.character != kStrikethrough && use == 2;
                addSpan(openerIndex, strong ? Node::opensTwo : Node::opensOne);
                addSpan(index, strong ? Node::closesTwo : Node::closesOne);
                top = opener.aux == 0 ? k - 1 : k;
            }
        }
    }

    // --- the result

    // Collects the runs of the result in two flat arrays, their characters
    // and where each run ends with its style, merging neighbours of equal
    // style; the result is built from them once its size is known.
    class RunWriter {
    public:
        enum Style : std::uint8_t { emphasis = 1, strong = 2, strikethrough = 4, code = 8 };

        RunWriter(const std::vector<SharedText>& targets, std::size_t characters, std::size_t runs)
            : targets_(targets), chars_(characters), marks_(runs) {}

        // Text after a link's start belongs to the link.
        void startLink(std::uint32_t target) {
            link_ = target;
            linkHasText_ = false;
        }
        // A link with no text shows its destination.
        void endLink(std::uint8_t style) {
            if (link_ != kNoIndex && !linkHasText_) write(targets_[link_], style, kNoIndex);
            link_ = kNoIndex;
        }

        void write(std::string_view text, std::uint8_t style, std::uint32_t target) {
            if (text.empty()) return;
            if (link_ != kNoIndex) {
                target = link_;
                linkHasText_ = true;
            }
            chars_.append(text.data(), text.size());
            if (marks_.size() > 0 && lastStyle_ == style && sameTarget(lastTarget_, target)) {
                marks_.back().end = chars_.size();
                return;
            }
            marks_.push({chars_.size(), target, style});
            lastStyle_ = style;
            lastTarget_ = target;
        }

        StyledText result() const {
            StyledText out;
            out.reserve(marks_.size());
            std::uint32_t from = 0;
            for (std::uint32_t k = 0; k < marks_.size(); ++k) {
                const Mark& mark = marks_[k];
                StyledRun& run = out.emplace_back();
                run.text.assign(chars_.data() + from, mark.end - from);
                run.emphasis = (mark.style & emphasis) != 0;
                run.strong = (mark.style & strong) != 0;
                run.strikethrough = (mark.style & strikethrough) != 0;
                run.code = (mark.style & code) != 0;
                if (mark.target != kNoIndex) run.link = targets_[mark.target];
                from = mark.end;
            }
            return out;
        }

    private:
        // A run: its characters end at `end`; its link target (an index into
        // the targets, kNoIndex: none) and style.
        struct Mark {
            std::uint32_t end;
            std::uint32_t target;
            std::uint8_t style;
        };

        const std::vector<SharedText>& targets_;
        Slab<char> chars_;
        Slab<Mark> marks_;
        std::uint8_t lastStyle_ = 0;
        std::uint32_t lastTarget_ = kNoIndex;
        std::uint32_t link_ = kNoIndex;
        bool linkHasText_ = false;

        bool sameTarget(std::uint32_t a, std::uint32_t b) const {
            return a == b || (a != kNoIndex && b != kNoIndex && targets_[a] == targets_[b]);
        }
    };

    StyledText flatten() const {
        // The result never holds more characters than the text.
        RunWriter writer(targets_, text_.size(), nodes_.size() + 1);
        std::array<std::int64_t, 3> depth{};  // open spans: emphasis, strong, strikethrough
        std::uint8_t style = 0;
        auto restyle = [&] {
            style = static_cast<std::uint8_t>((depth[0] > 0 ? RunWriter::emphasis : 0) |
                                              (depth[1] > 0 ? RunWriter::strong : 0) |
                                              (depth[2] > 0 ? RunWriter::strikethrough : 0));
        };
        // The unused characters of a delimiter run.
        auto writeDelimiters = [&](const Node& node) {
            if (node.aux <= kShortRun) {
                writer.write(std::string_view(kShortRuns[node.character].data(), node.aux), style, kNoIndex);
            } else {
                writer.write(std::string(node.aux, kDelimiters[node.character]), style, kNoIndex);
            }
        };
        const char* const buffer = buffer_.data();
        const Node* const nodes = nodes_.data();
        std::uint32_t start = 0;
        for (std::uint32_t index = 0; index < nodes_.size(); ++index) {
            const Node& node = nodes[index];
            const std::string_view piece(buffer + start, node.end - start);
            start = node.end;
            switch (node.type) {
            case Node::code:
                writer.write(piece, static_cast<std::uint8_t>(style | RunWriter::code), kNoIndex);
                continue;
            case Node::autolink:
                writer.write(piece, style, node.aux);
                continue;
            case Node::bracket:
                if (node.aux == kNoIndex) {
                    writer.write("[", style, kNoIndex);
                } else {
                    writer.startLink(node.aux);
                }
                break;
            case Node::linkEnd:
                writer.endLink(style);
                break;
            case Node::delimiter: {
                if (node.spans == 0) {
                    writeDelimiters(node);
                    break;
                }
                std::array<std::uint64_t, 4> spans;
                if ((node.spans & (node.spans >> 1) & (node.spans >> 2) & (node.spans >> 3) & 0x1111u) == 0) {
                    // No counter is full: the counts are the counters.
                    spans = {node.spans & 0xFu, (node.spans >> 4) & 0xFu, (node.spans >> 8) & 0xFu,
                             (node.spans >> 12) & 0xFu};
                } else {
                    for (unsigned which = Node::closesOne; which <= Node::opensTwo; ++which) {
                        spans[which] = spanCount(index, static_cast<Node::Spans>(which));
                    }
                }
                const std::size_t single = node.character == kStrikethrough ? 2 : 0;
                depth[single] -= static_cast<std::int64_t>(spans[Node::closesOne]);
                depth[1] -= static_cast<std::int64_t>(spans[Node::closesTwo]);
                restyle();
                writeDelimiters(node);
                depth[single] += static_cast<std::int64_t>(spans[Node::opensOne]);
                depth[1] += static_cast<std::int64_t>(spans[Node::opensTwo]);
                restyle();
                break;
            }
            default:
                break;
            }
            writer.write(piece, style, kNoIndex);
        }
        return writer.result();
    }
};

} // namespace

StyledText parse(std::string_view text) {
    if (!isValidUTF8(text)) throw std::invalid_argument("text is not valid UTF-8");
    return Parser(text).run();
}

StyledText attributed(std::string_view text) {
    try {
        return parse(text);
    } catch (const std::exception&) {
        if (text.empty()) return {};
        StyledRun run;
        run.text = std::string(text);
        return {run};
    }
}

std::string plainText(const StyledText& text) {
    std::string out;
    for (const StyledRun& run : text) out += run.text;
    return out;
}

} // namespace tessaline::InlineMarkdown
