#include "core/inline_markdown.h"

#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <deque>
#include <stdexcept>

namespace tessaline::InlineMarkdown {

namespace {

enum class Style { emphasis, strong, strikethrough };

// One piece of the parsed line: plain text, a run of delimiter characters that
// may open or close emphasis, or runs already styled (code spans, links).
struct Node {
    enum class Type { text, delimiter, runs } type = Type::text;
    std::string text;
    StyledText runs;
    char delimiter = 0;
    int count = 0;
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    std::deque<Style> opensAfter;
    std::vector<Style> closesBefore;
};

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isMarkdownWhitespace(char32_t c) {
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isMarkdownPunctuation(char32_t c) {
    if (isAsciiPunctuation(c)) return true;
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

void appendRun(StyledText& out, StyledRun run) {
    if (run.text.empty()) return;
    if (!out.empty() && out.back().sameStyle(run)) {
        out.back().text += run.text;
        return;
    }
    out.push_back(std::move(run));
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    StyledText run() {
        scan();
        processEmphasis();
        return flatten();
    }

private:
    std::string_view text_;
    std::vector<Node> nodes_;
    std::string pending_;

    void flushText() {
        if (pending_.empty()) return;
        Node node;
        node.text = std::move(pending_);
        nodes_.push_back(std::move(node));
        pending_.clear();
    }

    void addRuns(StyledText runs) {
        flushText();
        Node node;
        node.type = Node::Type::runs;
        node.runs = std::move(runs);
        nodes_.push_back(std::move(node));
    }

    std::size_t runLength(std::size_t at, char c) const {
        std::size_t end = at;
        while (end < text_.size() && text_[end] == c) ++end;
        return end - at;
    }

    // A code span opened by `length` backticks at `at`; npos when unclosed.
    std::size_t codeSpanEnd(std::size_t at, std::size_t length) const {
        std::size_t i = at + length;
        while (i < text_.size()) {
            if (text_[i] != '`') {
                ++i;
                continue;
            }
            const std::size_t closing = runLength(i, '`');
            if (closing == length) return i;
            i += closing;
        }
        return std::string_view::npos;
    }

    void scan() {
        std::size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\' && i + 1 < text_.size() && isAsciiPunctuation(static_cast<unsigned char>(text_[i + 1]))) {
                pending_ += text_[i + 1];
                i += 2;
            } else if (c == '`') {
                i = scanCodeSpan(i);
            } else if (c == '<') {
                i = scanAutolink(i);
            } else if (c == '[') {
                i = scanLink(i);
            } else if (c == '*' || c == '_' || c == '~') {
                i = scanDelimiterRun(i, c);
            } else {
                pending_ += c;
                ++i;
            }
        }
        flushText();
    }

    std::size_t scanCodeSpan(std::size_t at) {
        const std::size_t length = runLength(at, '`');
        const std::size_t end = codeSpanEnd(at, length);
        if (end == std::string_view::npos) {
            pending_.append(length, '`');
            return at + length;
        }
        std::string content(text_.substr(at + length, end - at - length));
        const bool allSpaces = content.find_first_not_of(' ') == std::string::npos;
        if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && !allSpaces) {
            content = content.substr(1, content.size() - 2);
        }
        StyledRun run;
        run.text = std::move(content);
        run.code = true;
        addRuns({run});
        return end + length;
    }

    std::size_t scanAutolink(std::size_t at) {
        const std::size_t close = text_.find('>', at + 1);
        if (close == std::string_view::npos) {
            pending_ += '<';
            return at + 1;
        }
        const std::string_view inner = text_.substr(at + 1, close - at - 1);
        if (auto target = autolinkTarget(inner)) {
            StyledRun run;
            run.text = std::string(inner);
            run.link = std::move(*target);
            addRuns({run});
            return close + 1;
        }
        pending_ += '<';
        return at + 1;
    }

    static std::optional<std::string> autolinkTarget(std::string_view inner) {
        for (char c : inner) {
            if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>') return std::nullopt;
        }
        // scheme:rest, the scheme 2 to 32 characters of letters, digits, "+", ".", "-".
        const std::size_t colon = inner.find(':');
        if (colon != std::string_view::npos && colon >= 2 && colon <= 32 &&
            std::isalpha(static_cast<unsigned char>(inner[0]))) {
            bool schemeOk = true;
            for (std::size_t k = 1; k < colon; ++k) {
                const unsigned char s = static_cast<unsigned char>(inner[k]);
                if (!(std::isalnum(s) || s == '+' || s == '.' || s == '-')) schemeOk = false;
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

    // The "]" that closes the "[" at `at`, skipping escapes, code spans and
    // nested brackets; npos when there is none.
    std::size_t closingBracket(std::size_t at) const {
        int depth = 0;
        std::size_t i = at;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\' && i + 1 < text_.size()) {
                i += 2;
                continue;
            }
            if (c == '`') {
                const std::size_t length = runLength(i, '`');
                const std::size_t end = codeSpanEnd(i, length);
                i = end == std::string_view::npos ? i + length : end + length;
                continue;
            }
            if (c == '[') ++depth;
            if (c == ']' && --depth == 0) return i;
            ++i;
        }
        return std::string_view::npos;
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
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\\' && k + 1 < raw.size() && isAsciiPunctuation(static_cast<unsigned char>(raw[k + 1]))) {
                ++k;
            }
            out += raw[k];
        }
        return out;
    }

    // Reads "(destination "title")" at `i`; gives the destination and the
    // index after ")".
    std::optional<std::pair<std::string, std::size_t>> linkTail(std::size_t i) const {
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
                if (c <= 0x20) break;
                if (c == '\\' && i + 1 < text_.size()) {
                    i += 2;
                    continue;
                }
                if (c == '(') ++parens;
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
            const char closer = text_[i] == '(' ? ')' : text_[i];
            ++i;
            while (i < text_.size() && text_[i] != closer) i += text_[i] == '\\' && i + 1 < text_.size() ? 2 : 1;
            if (i >= text_.size()) return std::nullopt;
            i = skipSpaces(i + 1);
        }
        if (i >= text_.size() || text_[i] != ')') return std::nullopt;
        return std::make_pair(std::move(destination), i + 1);
    }

    std::size_t scanLink(std::size_t at) {
        const std::size_t close = closingBracket(at);
        if (close != std::string_view::npos) {
            if (auto tail = linkTail(close + 1)) {
                StyledText inner = Parser(text_.substr(at + 1, close - at - 1)).run();
                for (StyledRun& run : inner) run.link = tail->first;
                if (inner.empty()) {
                    StyledRun run;
                    run.link = tail->first;
                    run.text = tail->first;
                    inner.push_back(run);
                }
                addRuns(std::move(inner));
                return tail->second;
            }
        }
        pending_ += '[';
        return at + 1;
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
        node.count = node.originalCount = static_cast<int>(length);
        if (c == '_') {
            node.canOpen = leftFlanking && (!rightFlanking || beforePunct);
            node.canClose = rightFlanking && (!leftFlanking || afterPunct);
        } else {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        }
        if (c == '~' && length > 2) node.canOpen = node.canClose = false;
        flushText();
        nodes_.push_back(std::move(node));
        return at + length;
    }

    void processEmphasis() {
        for (std::size_t closer = 0; closer < nodes_.size(); ++closer) {
            Node& c = nodes_[closer];
            if (c.type != Node::Type::delimiter || !c.canClose) continue;
            while (c.count > 0) {
                const std::size_t opener = findOpener(closer);
                if (opener == nodes_.size()) {
                    if (!c.canOpen) c.canClose = false;
                    break;
                }
                Node& o = nodes_[opener];
                const int use = c.delimiter == '~' ? c.count : (c.count >= 2 && o.count >= 2 ? 2 : 1);
                const Style style = c.delimiter == '~' ? Style::strikethrough
                                    : use == 2        ? Style::strong
                                                      : Style::emphasis;
                o.count -= use;
                c.count -= use;
                o.opensAfter.push_front(style);
                c.closesBefore.push_back(style);
                for (std::size_t k = opener + 1; k < closer; ++k) {
                    if (nodes_[k].type == Node::Type::delimiter) nodes_[k].canOpen = nodes_[k].canClose = false;
                }
            }
        }
    }

    std::size_t findOpener(std::size_t closer) const {
        const Node& c = nodes_[closer];
        for (std::size_t k = closer; k-- > 0;) {
            const Node& o = nodes_[k];
            if (o.type != Node::Type::delimiter || !o.canOpen || o.count == 0 || o.delimiter != c.delimiter) continue;
            if (c.delimiter == '~') {
                if (o.count == c.count) return k;
                continue;
            }
            const bool eitherBoth = o.canClose || c.canOpen;
            if (eitherBoth && (o.originalCount + c.originalCount) % 3 == 0 &&
                !(o.originalCount % 3 == 0 && c.originalCount % 3 == 0)) {
                continue;
            }
            return k;
        }
        return nodes_.size();
    }

    StyledText flatten() const {
        StyledText out;
        int emphasis = 0, strong = 0, strike = 0;
        auto adjust = [&](Style style, int delta) {
            switch (style) {
            case Style::emphasis: emphasis += delta; break;
            case Style::strong: strong += delta; break;
            case Style::strikethrough: strike += delta; break;
            }
        };
        auto styled = [&](StyledRun run) {
            run.emphasis = run.emphasis || emphasis > 0;
            run.strong = run.strong || strong > 0;
            run.strikethrough = run.strikethrough || strike > 0;
            return run;
        };
        for (const Node& node : nodes_) {
            switch (node.type) {
            case Node::Type::text: {
                StyledRun run;
                run.text = node.text;
                appendRun(out, styled(std::move(run)));
                break;
            }
            case Node::Type::runs:
                for (const StyledRun& run : node.runs) appendRun(out, styled(run));
                break;
            case Node::Type::delimiter: {
                for (Style style : node.closesBefore) adjust(style, -1);
                StyledRun run;
                run.text.assign(static_cast<std::size_t>(node.count), node.delimiter);
                appendRun(out, styled(std::move(run)));
                for (Style style : node.opensAfter) adjust(style, +1);
                break;
            }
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
