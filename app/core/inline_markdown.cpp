#include "core/inline_markdown.h"

#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace tessaline::InlineMarkdown {

namespace {

enum class Style { emphasis, strong, strikethrough };

bool isAsciiPunctuation(char32_t c) {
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
    int32_t offset = static_cast<int32_t>(index);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, offset, c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The code point that starts at `index`; the text's end counts as a space.
char32_t codePointAt(std::string_view text, std::size_t index) {
    if (index >= text.size()) return U' ';
    int32_t offset = static_cast<int32_t>(index);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}


bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr int kNone = -1;

// How many "[" may wait for their "]" at once; a "[" beyond that stays text.
constexpr std::size_t kMaxOpenBrackets = 1000;
// How deeply parentheses may nest inside a link destination.
constexpr int kMaxDestinationParens = 8;

// The bytes a link destination's scan has to look at.
constexpr std::array<bool, 256> kDestinationStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c <= 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
    stops['('] = stops[')'] = stops['\\'] = true;
    return stops;
}();

// One piece of the parsed text, in text order. Literal text and code spans
// point into the parser's buffer; delimiter runs live on a doubly linked
// stack (prev/next) while they may still open or close emphasis.
struct Node {
    enum class Type : unsigned char { text, code, autolink, delimiter, linkStart, linkEnd };
    Type type = Type::text;
    char delimiter = 0;
    bool canOpen = false;
    bool canClose = false;
    bool onStack = false;
    std::uint32_t begin = 0;     // text, code, autolink: bytes [begin, end) of the buffer
    std::uint32_t end = 0;
    int count = 0;               // delimiter: characters not yet used
    int originalCount = 0;
    int prev = kNone;            // delimiter stack
    int next = kNone;
    int link = kNone;            // autolink, linkStart: index into targets
    std::array<std::uint32_t, 3> opensAfter{};   // styles opened after the remaining characters
    std::array<std::uint32_t, 3> closesBefore{}; // styles closed before them
};

struct Bracket {
    int node;  // the "[" text node
};

// One pass over the text, on the model of the CommonMark reference parser:
// code spans, autolinks and escapes are read where they start; "[" goes on a
// bracket stack and "*", "_", "~" runs on a delimiter stack; a "]" followed by
// a destination makes a link of the nodes since its "[" (emphasis inside is
// resolved first) and drops every earlier "[". Emphasis is resolved once at the
// end with a lowest opener per kind of closer, so no part of the text is read
// more than a bounded number of times.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {
        // Every node takes at least one byte of the text, so this never grows;
        // untouched capacity costs address space only.
        nodes_.reserve(std::min<std::size_t>(text.size() + 2, std::size_t{1} << 22));
        buffer_.reserve(text.size());
        indexBacktickRuns();
    }

    StyledText run() {
        scan();
        processEmphasis(kNone);
        return flatten();
    }

private:
    std::string_view text_;
    std::string buffer_;
    std::vector<Node> nodes_;
    std::vector<std::string> targets_;
    std::vector<Bracket> brackets_;
    int stackTop_ = kNone;
    bool textOpen_ = false;  // the last node is a text node still growing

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

    void indexBacktickRuns() {
        for (std::size_t i = 0; i < text_.size();) {
            if (text_[i] != '`') {
                ++i;
                continue;
            }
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

    void appendText(std::string_view piece) {
        if (piece.empty()) return;
        if (!textOpen_) {
            Node node;
            node.begin = node.end = static_cast<std::uint32_t>(buffer_.size());
            nodes_.push_back(node);
            textOpen_ = true;
        }
        buffer_ += piece;
        nodes_.back().end = static_cast<std::uint32_t>(buffer_.size());
    }
    void appendText(char c) { appendText(std::string_view(&c, 1)); }

    int addNode(Node node) {
        textOpen_ = false;
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size()) - 1;
    }

    void scan() {
        std::size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\' && i + 1 < text_.size() && isAsciiPunctuation(static_cast<unsigned char>(text_[i + 1]))) {
                appendText(text_[i + 1]);
                i += 2;
            } else if (c == '`') {
                i = scanCodeSpan(i);
            } else if (c == '<') {
                i = scanAutolink(i);
            } else if (c == '[') {
                i = scanOpenBracket(i);
            } else if (c == ']') {
                i = scanCloseBracket(i);
            } else if (c == '*' || c == '_' || c == '~') {
                i = scanDelimiterRun(i, c);
            } else {
                std::size_t end = i + 1;
                while (end < text_.size() && !isSpecial(text_[end])) ++end;
                appendText(text_.substr(i, end - i));
                i = end;
            }
        }
    }

    static bool isSpecial(char c) {
        return c == '\\' || c == '`' || c == '<' || c == '[' || c == ']' || c == '*' || c == '_' || c == '~';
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
        Node node;
        node.type = Node::Type::code;
        node.begin = static_cast<std::uint32_t>(buffer_.size());
        buffer_ += content;
        node.end = static_cast<std::uint32_t>(buffer_.size());
        addNode(node);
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
                Node node;
                node.type = Node::Type::autolink;
                node.begin = static_cast<std::uint32_t>(buffer_.size());
                buffer_ += inner;
                node.end = static_cast<std::uint32_t>(buffer_.size());
                node.link = static_cast<int>(targets_.size());
                targets_.push_back(std::move(*target));
                addNode(node);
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
        textOpen_ = false;
        appendText('[');
        textOpen_ = false;
        brackets_.push_back({static_cast<int>(nodes_.size()) - 1});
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
        processEmphasis(opener.node);
        brackets_.clear();
        Node& start = nodes_[static_cast<std::size_t>(opener.node)];
        start.type = Node::Type::linkStart;
        start.begin = start.end = 0;
        start.link = static_cast<int>(targets_.size());
        targets_.push_back(std::move(tail->first));
        Node end;
        end.type = Node::Type::linkEnd;
        addNode(end);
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
            int parens = 0;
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
                if (c == '(' && ++parens > kMaxDestinationParens) return std::nullopt;
                if (c == ')') {
                    if (parens == 0) break;
                    --parens;
                }
                ++i;
            }
            if (parens != 0) return std::nullopt;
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
        const char32_t before = codePointBefore(text_, at);
        const char32_t after = codePointAt(text_, at + length);
        const bool beforeSpace = isMarkdownWhitespace(before), afterSpace = isMarkdownWhitespace(after);
        const bool beforePunct = isMarkdownPunctuation(before), afterPunct = isMarkdownPunctuation(after);
        const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);

        Node node;
        node.type = Node::Type::delimiter;
        node.delimiter = c;
        node.count = node.originalCount = static_cast<int>(std::min<std::size_t>(length, 1u << 30));
        if (c == '_') {
            node.canOpen = leftFlanking && (!rightFlanking || beforePunct);
            node.canClose = rightFlanking && (!leftFlanking || afterPunct);
        } else {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        }
        if (c == '~' && length > 2) node.canOpen = node.canClose = false;
        node.begin = static_cast<std::uint32_t>(at);
        const int index = addNode(node);
        if (node.canOpen || node.canClose) push(index);
        return at + length;
    }

    // --- the delimiter stack

    void push(int index) {
        Node& node = nodes_[static_cast<std::size_t>(index)];
        node.onStack = true;
        node.prev = stackTop_;
        node.next = kNone;
        if (stackTop_ != kNone) nodes_[static_cast<std::size_t>(stackTop_)].next = index;
        stackTop_ = index;
    }

    void unlink(int index) {
        Node& node = nodes_[static_cast<std::size_t>(index)];
        if (!node.onStack) return;
        node.onStack = false;
        if (node.prev != kNone) nodes_[static_cast<std::size_t>(node.prev)].next = node.next;
        if (node.next != kNone) nodes_[static_cast<std::size_t>(node.next)].prev = node.prev;
        if (stackTop_ == index) stackTop_ = node.prev;
    }

    // Closers that found no opener record how far down they looked, per kind
    // of closer, so the next closer of that kind looks no further.
    static std::size_t closerKind(const Node& closer) {
        switch (closer.delimiter) {
        case '*': return (closer.canOpen ? 3u : 0u) + static_cast<std::size_t>(closer.originalCount % 3);
        case '_': return 6u + (closer.canOpen ? 3u : 0u) + static_cast<std::size_t>(closer.originalCount % 3);
        default: return 12u + static_cast<std::size_t>(std::min(closer.count, 2));
        }
    }

    static bool opens(const Node& opener, const Node& closer) {
        if (opener.delimiter != closer.delimiter || !opener.canOpen || opener.count == 0) return false;
        if (closer.delimiter == '~') return opener.count == closer.count;
        const bool eitherBoth = opener.canClose || closer.canOpen;
        return !(eitherBoth && (opener.originalCount + closer.originalCount) % 3 == 0 &&
                 !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0));
    }

    static void addStyle(std::array<std::uint32_t, 3>& styles, Style style) {
        std::uint32_t& n = styles[static_cast<std::size_t>(style)];
        ++n;
    }

    // Matches the delimiters above `bottom` (a node index; kNone: all of
    // them), then takes them off the stack.
    void processEmphasis(int bottom) {
        std::array<int, 15> openersBottom;
        openersBottom.fill(bottom);
        int closer = stackTop_;
        while (closer != kNone && nodes_[static_cast<std::size_t>(closer)].prev > bottom) {
            closer = nodes_[static_cast<std::size_t>(closer)].prev;
        }
        if (closer != kNone && closer <= bottom) closer = kNone;
        while (closer != kNone) {
            Node& c = nodes_[static_cast<std::size_t>(closer)];
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const std::size_t kind = closerKind(c);
            const int limit = std::max(bottom, openersBottom[kind]);
            int opener = c.prev;
            while (opener != kNone && opener > limit && !opens(nodes_[static_cast<std::size_t>(opener)], c)) {
                opener = nodes_[static_cast<std::size_t>(opener)].prev;
            }
            if (opener == kNone || opener <= limit) {
                openersBottom[kind] = c.prev == kNone ? bottom : std::max(bottom, c.prev);
                const int next = c.next;
                if (!c.canOpen) unlink(closer);
                closer = next;
                continue;
            }
            Node& o = nodes_[static_cast<std::size_t>(opener)];
            const int use = c.delimiter == '~' ? c.count : (c.count >= 2 && o.count >= 2 ? 2 : 1);
            const Style style = c.delimiter == '~' ? Style::strikethrough
                                : use == 2        ? Style::strong
                                                  : Style::emphasis;
            o.count -= use;
            c.count -= use;
            addStyle(o.opensAfter, style);
            addStyle(c.closesBefore, style);
            for (int k = c.prev; k != opener;) {
                const int prev = nodes_[static_cast<std::size_t>(k)].prev;
                unlink(k);
                k = prev;
            }
            if (o.count == 0) unlink(opener);
            if (c.count == 0) {
                const int next = c.next;
                unlink(closer);
                closer = next;
            }
        }
        while (stackTop_ != kNone && stackTop_ > bottom) unlink(stackTop_);
    }

    StyledText flatten() const {
        StyledText out;
        std::array<int, 3> depth{};
        const std::string* link = nullptr;
        bool linkHasText = false;
        auto emit = [&](std::string_view text, bool code, const std::string* target) {
            if (text.empty()) return;
            if (link) {
                target = link;
                linkHasText = true;
            }
            const bool emphasis = depth[0] > 0, strong = depth[1] > 0, strikethrough = depth[2] > 0;
            if (!out.empty()) {
                StyledRun& last = out.back();
                if (last.emphasis == emphasis && last.strong == strong && last.code == code &&
                    last.strikethrough == strikethrough && last.link.has_value() == (target != nullptr) &&
                    (!target || *last.link == *target)) {
                    last.text += text;
                    return;
                }
            }
            StyledRun run;
            run.text = std::string(text);
            run.emphasis = emphasis;
            run.strong = strong;
            run.code = code;
            run.strikethrough = strikethrough;
            if (target) run.link = *target;
            out.push_back(std::move(run));
        };
        const std::string_view buffer(buffer_);
        for (const Node& node : nodes_) {
            switch (node.type) {
            case Node::Type::text:
                emit(buffer.substr(node.begin, node.end - node.begin), false, nullptr);
                break;
            case Node::Type::code:
                emit(buffer.substr(node.begin, node.end - node.begin), true, nullptr);
                break;
            case Node::Type::autolink:
                emit(buffer.substr(node.begin, node.end - node.begin), false,
                     &targets_[static_cast<std::size_t>(node.link)]);
                break;
            case Node::Type::linkStart:
                link = &targets_[static_cast<std::size_t>(node.link)];
                linkHasText = false;
                break;
            case Node::Type::linkEnd:
                if (link && !linkHasText) emit(*link, false, nullptr);
                link = nullptr;
                break;
            case Node::Type::delimiter:
                for (std::size_t s = 0; s < 3; ++s) depth[s] -= node.closesBefore[s];
                emit(text_.substr(node.begin, static_cast<std::size_t>(node.count)), false, nullptr);
                for (std::size_t s = 0; s < 3; ++s) depth[s] += node.opensAfter[s];
                break;
            }
        }
        return out;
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
