#include "core/json_value.h"

#include "core/numbers.h"
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <variant>

namespace tessaline {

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

bool hasHighBytes(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] >= 0x80) return true;
    return false;
}

std::string_view view(const std::uint8_t* p, std::size_t n) {
    return {reinterpret_cast<const char*>(p), n};
}

// Raw string bytes as text: each maximal ill-formed subsequence becomes U+FFFD.
std::string decodedText(const std::uint8_t* p, std::size_t n) {
    if (!hasHighBytes(p, n) || isValidUTF8(view(p, n))) return std::string(view(p, n));
    return repairedUTF8(view(p, n));
}

} // namespace

// ---------------------------------------------------------------------------
// Error

JSONParseError::JSONParseError(std::string message, std::size_t offset)
    : std::runtime_error(message + " at offset " + std::to_string(offset)), message_(std::move(message)),
      offset_(offset) {}

// ---------------------------------------------------------------------------
// Node

struct JSONValue::Node {
    Kind kind;
    // object → Members, array → Items, string and number → text, boolean → bool.
    std::variant<std::monostate, bool, std::string, Members, Items> payload;
};

JSONValue::JSONValue() {
    static const auto shared = std::make_shared<const Node>(Node{Kind::null, std::monostate{}});
    node_ = shared;
}

JSONValue::JSONValue(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

JSONValue JSONValue::object(Members members) {
    return JSONValue(std::make_shared<const Node>(Node{Kind::object, std::move(members)}));
}

JSONValue JSONValue::array(Items items) {
    return JSONValue(std::make_shared<const Node>(Node{Kind::array, std::move(items)}));
}

JSONValue JSONValue::string(std::string text) {
    return JSONValue(std::make_shared<const Node>(Node{Kind::string, std::move(text)}));
}

JSONValue JSONValue::number(std::string literal) {
    return JSONValue(std::make_shared<const Node>(Node{Kind::number, std::move(literal)}));
}

JSONValue JSONValue::boolean(bool value) {
    static const auto yes = std::make_shared<const Node>(Node{Kind::boolean, true});
    static const auto no = std::make_shared<const Node>(Node{Kind::boolean, false});
    return JSONValue(value ? yes : no);
}

JSONValue JSONValue::null() {
    return JSONValue();
}

JSONValue JSONValue::fromInt(std::int64_t value) {
    return number(std::to_string(value));
}

JSONValue JSONValue::fromDouble(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15) {
        auto integer = static_cast<std::int64_t>(value);
        return number(std::to_string(integer));
    }
    return number(shortestText(value));
}

JSONValue::Kind JSONValue::kind() const {
    return node_->kind;
}

// ---------------------------------------------------------------------------
// Parser

class JSONParser {
public:
    JSONParser(const std::uint8_t* bytes, std::size_t size) : p_(bytes), n_(size) {}

    JSONValue parseDocument() {
        skipWhitespace();
        JSONValue value = parseValue(0);
        skipWhitespace();
        if (pos_ < n_) fail("unexpected trailing characters", pos_);
        return value;
    }

private:
    using Node = JSONValue::Node;
    using Kind = JSONValue::Kind;

    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::string buffer_;

    [[noreturn]] static void fail(const char* message, std::size_t offset) {
        throw JSONParseError(message, offset);
    }

    void skipWhitespace() {
        while (pos_ < n_) {
            std::uint8_t c = p_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos_;
        }
    }

    void expect(char c) {
        if (pos_ < n_ && p_[pos_] == std::uint8_t(c)) {
            ++pos_;
            return;
        }
        std::string message = "expected '";
        message.push_back(c);
        message.push_back('\'');
        throw JSONParseError(std::move(message), pos_);
    }

    bool peekIs(char c) const { return pos_ < n_ && p_[pos_] == std::uint8_t(c); }

    JSONValue parseValue(std::size_t depth) {
        if (pos_ >= n_) fail("unexpected end of input", n_);
        switch (p_[pos_]) {
        case '"':
            return JSONValue(std::make_shared<const Node>(Node{Kind::string, parseString()}));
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
        case '9':
            return parseNumber();
        case '[':
            return parseArray(depth + 1);
        case '{':
            return parseObject(depth + 1);
        case 't':
            parseLiteral("true");
            return JSONValue::boolean(true);
        case 'f':
            parseLiteral("false");
            return JSONValue::boolean(false);
        case 'n':
            parseLiteral("null");
            return JSONValue();
        default:
            fail("unexpected character", pos_);
        }
    }

    void checkDepth(std::size_t depth) const {
        if (depth > JSONValue::maxDepth) fail("nesting too deep", pos_);
    }

    JSONValue parseObject(std::size_t depth) {
        checkDepth(depth);
        expect('{');
        skipWhitespace();
        JSONValue::Members members;
        if (peekIs('}')) {
            ++pos_;
            return JSONValue::object(std::move(members));
        }
        while (true) {
            skipWhitespace();
            std::string key = parseString();
            skipWhitespace();
            expect(':');
            skipWhitespace();
            members.push_back(JSONMember{std::move(key), parseValue(depth)});
            skipWhitespace();
            if (peekIs(',')) {
                ++pos_;
                continue;
            }
            expect('}');
            return JSONValue::object(std::move(members));
        }
    }

    JSONValue parseArray(std::size_t depth) {
        checkDepth(depth);
        expect('[');
        skipWhitespace();
        JSONValue::Items items;
        if (peekIs(']')) {
            ++pos_;
            return JSONValue::array(std::move(items));
        }
        while (true) {
            items.push_back(parseValue(depth));
            skipWhitespace();
            if (peekIs(',')) {
                ++pos_;
                skipWhitespace();
                continue;
            }
            expect(']');
            return JSONValue::array(std::move(items));
        }
    }

    std::string parseString() {
        expect('"');
        const std::size_t start = pos_;
        // Fast path: a run without escapes up to the closing quote.
        bool high = false;
        while (pos_ < n_) {
            std::uint8_t c = p_[pos_];
            if (c == '"' || c == '\\' || c < 0x20) break;
            high |= c >= 0x80;
            ++pos_;
        }
        if (pos_ < n_ && p_[pos_] == '"') {
            std::string_view raw = view(p_ + start, pos_ - start);
            ++pos_;
            if (!high || isValidUTF8(raw)) return std::string(raw);
            return repairedUTF8(raw);
        }
        buffer_.assign(reinterpret_cast<const char*>(p_ + start), pos_ - start);
        while (true) {
            if (pos_ >= n_) fail("unterminated string", n_);
            std::uint8_t c = p_[pos_];
            if (c == '"') {
                ++pos_;
                return decodedText(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size());
            }
            if (c < 0x20) fail("control character in string", pos_ + 1);
            if (c != '\\') {
                std::size_t runStart = pos_;
                while (pos_ < n_) {
                    std::uint8_t d = p_[pos_];
                    if (d == '"' || d == '\\' || d < 0x20) break;
                    ++pos_;
                }
                buffer_.append(reinterpret_cast<const char*>(p_ + runStart), pos_ - runStart);
                continue;
            }
            ++pos_;
            if (pos_ >= n_) fail("unterminated escape", n_);
            std::uint8_t letter = p_[pos_++];
            switch (letter) {
            case '"':
            case '\\':
            case '/':
                buffer_.push_back(char(letter));
                break;
            case 'b':
                buffer_.push_back('\b');
                break;
            case 'f':
                buffer_.push_back('\f');
                break;
            case 'n':
                buffer_.push_back('\n');
                break;
            case 'r':
                buffer_.push_back('\r');
                break;
            case 't':
                buffer_.push_back('\t');
                break;
            case 'u':
                appendUTF8(buffer_, char32_t(parseUnicodeEscape()));
                break;
            default:
                fail("invalid escape", pos_);
            }
        }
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

    void parseLiteral(std::string_view literal) {
        if (n_ - pos_ < literal.size() || std::memcmp(p_ + pos_, literal.data(), literal.size()) != 0)
            fail("invalid literal", pos_);
        pos_ += literal.size();
    }

    JSONValue parseNumber() {
        const std::size_t start = pos_;
        while (pos_ < n_) {
            std::uint8_t c = p_[pos_];
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
            ++pos_;
        }
        std::string_view run(reinterpret_cast<const char*>(p_ + start), pos_ - start);
        if (!isDecimalNumber(run)) fail("invalid number", pos_);
        return JSONValue::number(std::string(run));
    }
};

JSONValue JSONValue::parse(std::string_view text) {
    return parseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

JSONValue JSONValue::parseBytes(const std::uint8_t* bytes, std::size_t size) {
    return JSONParser(bytes, size).parseDocument();
}

std::vector<JSONValue> JSONValue::parseLines(std::string_view text) {
    std::vector<JSONValue> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            try {
                values.push_back(parse(text.substr(start, end - start)));
            } catch (const JSONParseError&) {
                // An unreadable line is left out.
            }
        }
        start = end + 1;
    }
    return values;
}

// ---------------------------------------------------------------------------
// Access

const JSONValue::Members* JSONValue::members() const {
    return std::get_if<Members>(&node_->payload);
}

const JSONValue::Items* JSONValue::items() const {
    return std::get_if<Items>(&node_->payload);
}

const JSONValue* JSONValue::find(std::string_view key) const {
    const Members* list = members();
    if (!list) return nullptr;
    for (const JSONMember& member : *list)
        if (member.key == key) return &member.value;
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

const std::string* JSONValue::stringPtr() const {
    return node_->kind == Kind::string ? std::get_if<std::string>(&node_->payload) : nullptr;
}

std::optional<std::string> JSONValue::stringValue() const {
    if (const std::string* text = stringPtr()) return *text;
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    if (const bool* value = std::get_if<bool>(&node_->payload)) return *value;
    return std::nullopt;
}

const std::string* JSONValue::numberText() const {
    return node_->kind == Kind::number ? std::get_if<std::string>(&node_->payload) : nullptr;
}

std::optional<double> JSONValue::doubleValue() const {
    const std::string* text = numberText();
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

JSONValue settingFrom(const JSONValue& receiver, const JSONValue::Path& path, std::size_t index,
                      const JSONValue& value) {
    if (index == path.size()) return value;
    const std::string& key = path[index];
    JSONValue::Members list;
    if (const JSONValue::Members* old = receiver.members()) list = *old;
    for (JSONMember& member : list) {
        if (member.key == key) {
            member.value = settingFrom(member.value, path, index + 1, value);
            return JSONValue::object(std::move(list));
        }
    }
    list.push_back(JSONMember{key, settingFrom(JSONValue::object(), path, index + 1, value)});
    return JSONValue::object(std::move(list));
}

JSONValue removingFrom(const JSONValue& receiver, const JSONValue::Path& path, std::size_t index) {
    const JSONValue::Members* old = receiver.members();
    if (index == path.size() || !old) return receiver;
    const std::string& key = path[index];
    for (std::size_t i = 0; i < old->size(); ++i) {
        if ((*old)[i].key != key) continue;
        JSONValue::Members list = *old;
        if (index + 1 == path.size())
            list.erase(list.begin() + std::ptrdiff_t(i));
        else
            list[i].value = removingFrom((*old)[i].value, path, index + 1);
        return JSONValue::object(std::move(list));
    }
    return receiver;
}

} // namespace

JSONValue JSONValue::setting(const Path& path, JSONValue value) const {
    return settingFrom(*this, path, 0, value);
}

JSONValue JSONValue::removing(const Path& path) const {
    return removingFrom(*this, path, 0);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void writeString(const std::string& text, std::string& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string repaired;
    std::size_t n = text.size();
    if (hasHighBytes(bytes, n) && !isValidUTF8(text)) {
        repaired = repairedUTF8(text);
        bytes = reinterpret_cast<const std::uint8_t*>(repaired.data());
        n = repaired.size();
    }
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
    switch (node_->kind) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(std::get<bool>(node_->payload) ? "true" : "false");
        return;
    case Kind::number:
        out.append(std::get<std::string>(node_->payload));
        return;
    case Kind::string:
        writeString(std::get<std::string>(node_->payload), out);
        return;
    case Kind::object: {
        const Members& list = std::get<Members>(node_->payload);
        if (list.empty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        for (std::size_t i = 0; i < list.size(); ++i) {
            out.append(inner, ' ');
            writeString(list[i].key, out);
            out.append(": ");
            list[i].value.writeInto(out, level + 1);
            out.append(i + 1 < list.size() ? ",\n" : "\n");
        }
        out.append(inner - 2, ' ');
        out.push_back('}');
        return;
    }
    case Kind::array: {
        const Items& list = std::get<Items>(node_->payload);
        if (list.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        for (std::size_t i = 0; i < list.size(); ++i) {
            out.append(inner, ' ');
            list[i].writeInto(out, level + 1);
            out.append(i + 1 < list.size() ? ",\n" : "\n");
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
    if (node_ == other.node_) return true;
    return node_->kind == other.node_->kind && node_->payload == other.node_->payload;
}

} // namespace tessaline
