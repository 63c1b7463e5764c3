#include "core/property_list.h"

#include "core/text.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace tessaline::PropertyList {

namespace {

constexpr std::string_view binaryMagic = "bplist";
constexpr std::string_view binaryVersion = "bplist00";
constexpr std::size_t trailerSize = 32;

std::string located(const std::string& path, std::string_view what) {
    return path.empty() ? std::string(what) : path + ": " + std::string(what);
}

[[noreturn]] void tooDeep() {
    throw Error("nested deeper than " + std::to_string(maxDepth) + " levels");
}
[[noreturn]] void tooManyValues() {
    throw Error("expands to more than " + std::to_string(maxValues) + " values");
}
[[noreturn]] void tooManyBytes() {
    throw Error("expands to more than " + std::to_string(maxTextBytes) + " bytes of texts and data");
}

// A key as a part of a path in messages: plain keys as they are, any other
// by its place in the dictionary, so that no outside text reaches a message.
std::string memberPath(const std::string& path, std::string_view key, std::size_t index) {
    const bool plain = !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
    const std::string part = plain ? std::string(key) : "#" + std::to_string(index + 1);
    return path.empty() ? part : path + "." + part;
}

std::string itemPath(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// ---- Binary lists ("bplist00"): the object graph, checked object by object.

class BinaryCheck {
public:
    explicit BinaryCheck(std::string_view bytes) : bytes_(bytes) {}

    void run() {
        if (bytes_.size() < binaryVersion.size() + 1 + trailerSize) damaged("too short");
        if (!bytes_.starts_with(binaryVersion)) throw Error("binary property list of an unknown version");
        const std::uint64_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = byteAt(trailer + 6);
        referenceSize_ = byteAt(trailer + 7);
        count_ = number(trailer + 8, 8);
        const std::uint64_t top = number(trailer + 16, 8);
        table_ = number(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            damaged("a trailer of an unknown form");
        if (table_ < binaryVersion.size() || table_ > trailer || count_ == 0 ||
            count_ > (trailer - table_) / offsetSize_)
            damaged("an offset table outside the list");
        if (top >= count_) damaged("a reference to a missing object");
        state_.assign(count_, State::unseen);
        sizes_.assign(count_, Size{});
        visit(top, 0, "", false);
    }

private:
    enum class State : std::uint8_t { unseen, open, done };
    // The tree an object expands to when every reference is copied.
    struct Size {
        std::uint64_t values = 0;
        std::uint64_t bytes = 0;
        std::size_t height = 0; // containers below it
    };
    struct Object {
        unsigned kind = 0;       // the marker's high four bits
        unsigned info = 0;       // its low four bits
        std::uint64_t count = 0; // bytes, code units, items or members
        std::uint64_t start = 0; // where the contents begin
    };

    [[noreturn]] static void damaged(const char* what) {
        throw Error(std::string("damaged binary property list: ") + what);
    }

    unsigned byteAt(std::uint64_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    // A big-endian number; the caller has checked that it lies in the list.
    std::uint64_t number(std::uint64_t at, unsigned width) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | byteAt(at + i);
        return value;
    }

    // Whether `length` bytes from `at` lie before the offset table.
    bool fits(std::uint64_t at, std::uint64_t length) const { return at <= table_ && length <= table_ - at; }

    Object objectAt(std::uint64_t index) const {
        const std::uint64_t offset = number(table_ + index * offsetSize_, offsetSize_);
        if (offset < binaryVersion.size() || offset >= table_) damaged("an object outside the list");
        Object object;
        object.kind = byteAt(offset) >> 4;
        object.info = byteAt(offset) & 0x0f;
        object.start = offset + 1;
        const bool counted = object.kind == 0x4 || object.kind == 0x5 || object.kind == 0x6 ||
                             object.kind == 0xA || object.kind == 0xD;
        if (!counted) return object;
        object.count = object.info;
        if (object.info == 0x0f) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (!fits(object.start, 1) || byteAt(object.start) >> 4 != 0x1 ||
                (byteAt(object.start) & 0x0f) > 3)
                damaged("a count of an unknown form");
            const unsigned width = 1u << (byteAt(object.start) & 0x0f);
            if (!fits(object.start + 1, width)) damaged("an object runs past its end");
            object.count = number(object.start + 1, width);
            object.start += 1 + width;
        }
        // No count can exceed the bytes it needs.
        if (object.count > table_) damaged("an object runs past its end");
        return object;
    }

    void checkText(const Object& object, bool key, const std::string& path) const {
        const char* nul = key ? "a key holds a NUL character" : "a text holds a NUL character";
        const char* invalid = key ? "a key is not valid Unicode text" : "a text is not valid Unicode text";
        if (object.kind == 0x5) {
            for (std::uint64_t i = 0; i < object.count; ++i) {
                const unsigned c = byteAt(object.start + i);
                if (c == 0) throw Error(located(path, nul));
                if (c >= 0x80) throw Error(located(path, invalid));
            }
            return;
        }
        for (std::uint64_t i = 0; i < object.count; ++i) {
            const auto unit = static_cast<unsigned>(number(object.start + 2 * i, 2));
            if (unit == 0) throw Error(located(path, nul));
            if (unit >= 0xDC00 && unit <= 0xDFFF) throw Error(located(path, invalid));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const unsigned next =
                    i + 1 < object.count ? static_cast<unsigned>(number(object.start + 2 * i + 2, 2)) : 0;
                if (next < 0xDC00 || next > 0xDFFF) throw Error(located(path, invalid));
                ++i;
            }
        }
    }

    // A checked key's text, for the paths in messages.
    std::string keyText(const Object& object) const {
        std::string out;
        if (object.kind == 0x5) return std::string(bytes_.substr(object.start, object.count));
        for (std::uint64_t i = 0; i < object.count; ++i) {
            char32_t unit = static_cast<char32_t>(number(object.start + 2 * i, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < object.count) {
                unit = 0x10000 + ((unit - 0xD800) << 10) +
                       (static_cast<char32_t>(number(object.start + 2 * i + 2, 2)) - 0xDC00);
                ++i;
            }
            appendUTF8(out, unit);
        }
        return out;
    }

    std::uint64_t reference(const Object& object, std::uint64_t i) const {
        const std::uint64_t index = number(object.start + i * referenceSize_, referenceSize_);
        if (index >= count_) damaged("a reference to a missing object");
        return index;
    }

    // Adds a part of the tree to `size`, refusing as soon as a limit is passed.
    static void add(Size& size, const Size& part) {
        size.values += part.values;
        size.bytes += part.bytes;
        size.height = std::max(size.height, part.height + 1);
        if (size.values > maxValues) tooManyValues();
        if (size.bytes > maxTextBytes) tooManyBytes();
    }

    const Size& visit(std::uint64_t index, std::size_t depth, const std::string& path, bool key) {
        if (depth > maxDepth) tooDeep();
        if (state_[index] == State::open) damaged("an object contains itself");
        if (state_[index] == State::done) {
            if (depth + sizes_[index].height > maxDepth) tooDeep();
            return sizes_[index];
        }
        state_[index] = State::open;
        const Object object = objectAt(index);
        Size size{1, 0, 0};
        switch (object.kind) {
        case 0x0: // null, false, true
            if (object.info != 0x0 && object.info != 0x8 && object.info != 0x9)
                damaged("an object of an unknown kind");
            break;
        case 0x1: { // integers of 1, 2, 4, 8 or 16 bytes; a 16-byte one only as large as 8 bytes hold
            if (object.info > 4) damaged("an integer of an unknown size");
            const unsigned width = 1u << object.info;
            if (!fits(object.start, width)) damaged("an object runs past its end");
            if (width == 16 && number(object.start, 8) != 0) damaged("an integer of an unknown size");
            break;
        }
        case 0x2: // reals of 4 or 8 bytes
            if ((object.info != 2 && object.info != 3) || !fits(object.start, 1u << object.info))
                damaged("a real of an unknown size");
            break;
        case 0x3: // a date: an 8-byte real
            if (object.info != 3 || !fits(object.start, 8)) damaged("a date of an unknown size");
            break;
        case 0x4: // data
            if (!fits(object.start, object.count)) damaged("an object runs past its end");
            size.bytes = object.count;
            break;
        case 0x5: // ASCII text
        case 0x6: // UTF-16 text
            if (!fits(object.start, object.kind == 0x5 ? object.count : 2 * object.count))
                damaged("an object runs past its end");
            checkText(object, key, path);
            size.bytes = object.kind == 0x5 ? object.count : 2 * object.count;
            break;
        case 0x8: // a UID of 1, 2, 4 or 8 bytes
            if ((object.info != 0 && object.info != 1 && object.info != 3 && object.info != 7) ||
                !fits(object.start, object.info + 1))
                damaged("a UID of an unknown size");
            break;
        case 0xA: // an array
            if (!fits(object.start, object.count * referenceSize_)) damaged("an object runs past its end");
            for (std::uint64_t i = 0; i < object.count; ++i)
                add(size, visit(reference(object, i), depth + 1, itemPath(path, i), false));
            break;
        case 0xD: // a dictionary: the keys' references, then the values'
            if (!fits(object.start, 2 * object.count * referenceSize_))
                damaged("an object runs past its end");
            for (std::uint64_t i = 0; i < object.count; ++i) {
                const std::uint64_t keyIndex = reference(object, i);
                const std::uint64_t valueIndex = reference(object, object.count + i);
                const Object keyObject = objectAt(keyIndex);
                if (keyObject.kind != 0x5 && keyObject.kind != 0x6)
                    throw Error(located(path, "a key is not a text"));
                add(size, visit(keyIndex, depth + 1, path, true));
                add(size, visit(valueIndex, depth + 1, memberPath(path, keyText(keyObject), i), false));
            }
            break;
        default:
            damaged("an object of an unknown kind");
        }
        sizes_[index] = size;
        state_[index] = State::done;
        return sizes_[index];
    }

    std::string_view bytes_;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t table_ = 0;
    std::vector<State> state_;
    std::vector<Size> sizes_;
};

// ---- XML lists: the text, before libplist parses it.

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// A character reference "&#…;" at `at` names a character XML allows.
bool validReference(std::string_view text, std::size_t at) {
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (digits >= 10) return false;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) return false;
    }
    if (i >= text.size() || digits == 0) return false;
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

void checkXml(std::string_view text) {
    const auto refuse = [](const char* what, std::size_t at) {
        throw Error(std::string("XML property list: ") + what + " at offset " + std::to_string(at));
    };
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\0') refuse("a NUL byte", at);
        if (text[at] == '&' && at + 1 < text.size() && text[at + 1] == '#' && !validReference(text, at))
            refuse("an invalid character reference", at);
        const std::size_t length = utf8Length(text, at);
        if (length == 0) refuse("not valid UTF-8", at);
        at += length;
    }
}

// ---- XML lists: the keys of each dictionary, as libplist's reader meets them.
//
// libplist keeps the last of two equal keys of an XML dictionary and drops
// a key that no value follows, without a word; a binary list keeps both and
// is refused for it. The XML text is therefore walked here as libplist walks
// it, and each dictionary's keys are compared with what its tree holds.

class XmlKeys {
public:
    explicit XmlKeys(std::string_view text) : text_(text) {}

    // The keys of every dictionary in the order their tags open; false when
    // the text takes a form this walk does not follow.
    bool run() {
        while (true) {
            skipSpace();
            if (at_ >= text_.size()) return true;
            if (text_[at_] != '<') return false;
            ++at_;
            if (rest().starts_with('?')) {
                if (!skipPast("?>", true)) return false;
                continue;
            }
            if (rest().starts_with("!--")) {
                at_ += 3;
                if (!skipPast("-->", false)) return false;
                continue;
            }
            if (rest().starts_with("!DOCTYPE")) {
                if (!skipDoctype()) return false;
                continue;
            }
            if (rest().starts_with('!')) return false;
            std::string_view name;
            bool empty = false;
            if (!readTag(name, empty)) return false;
            if (name == "plist") {
                if (rootSeen_ && stack_.empty()) return true; // libplist reads no second list
                continue;
            }
            if (name == "/plist") continue;
            if (name.starts_with('/')) {
                if (stack_.empty()) return false;
                stack_.pop_back();
                pending_ = false;
                if (stack_.empty()) return true; // the root is done: the rest is not read
                continue;
            }
            if (!element(name, empty)) return false;
            if (rootSeen_ && stack_.empty() && !emptyRoot_) return true; // a root that is no container
        }
    }

    std::vector<std::vector<std::string>> dictionaries;

private:
    struct Frame {
        bool dictionary = false;
        std::size_t index = 0; // of a dictionary in `dictionaries`
    };

    std::string_view rest() const { return text_.substr(at_); }

    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    // Moves to the first of `stops`, over "…"-quoted runs when `quoted`.
    bool findAny(std::string_view stops, bool quoted) {
        while (at_ < text_.size()) {
            if (quoted && text_[at_] == '"') {
                const std::size_t close = text_.find('"', at_ + 1);
                if (close == std::string_view::npos) return false;
                at_ = close + 1;
                continue;
            }
            if (stops.find(text_[at_]) != std::string_view::npos) return true;
            ++at_;
        }
        return false;
    }

    bool skipPast(std::string_view end, bool quoted) {
        while (at_ < text_.size()) {
            if (rest().starts_with(end)) {
                at_ += end.size();
                return true;
            }
            if (quoted && text_[at_] == '"') {
                const std::size_t close = text_.find('"', at_ + 1);
                if (close == std::string_view::npos) return false;
                at_ = close;
            }
            ++at_;
        }
        return false;
    }

    bool skipDoctype() {
        at_ += 8;
        while (true) {
            if (!findAny(" \t\r\n[>", true)) return false;
            if (text_[at_] == '>') {
                ++at_;
                return true;
            }
            if (text_[at_] == '[') return skipPast("]>", true);
            skipSpace();
        }
    }

    // After "<": the tag's name up to a space or ">", and whether it ends "/>".
    bool readTag(std::string_view& name, bool& empty) {
        const std::size_t start = at_;
        if (!findAny(" \r\n\t<>", false)) return false;
        name = text_.substr(start, at_ - start);
        if (text_[at_] != '>' && !findAny("<>", true)) return false;
        if (text_[at_] != '>') return false;
        empty = text_[at_ - 1] == '/';
        if (empty && start + name.size() == at_) name.remove_suffix(1);
        ++at_;
        return true;
    }

    // The text of an element up to its closing tag: comments left out,
    // CDATA as it is, references decoded in the rest when `decoded`.
    bool readText(std::string_view name, bool decoded, std::string& out) {
        while (true) {
            const std::size_t open = text_.find('<', at_);
            if (open == std::string_view::npos) return false;
            if (decoded && !decode(text_.substr(at_, open - at_), out)) return false;
            at_ = open + 1;
            if (rest().starts_with("!--")) {
                at_ += 3;
                if (!skipPast("-->", false)) return false;
            } else if (rest().starts_with("![CDATA[")) {
                at_ += 8;
                const std::size_t close = text_.find("]]>", at_);
                if (close == std::string_view::npos) return false;
                out.append(text_.substr(at_, close - at_));
                at_ = close + 3;
            } else if (rest().starts_with('/')) {
                ++at_;
                if (!rest().starts_with(name)) return false;
                at_ += name.size();
                skipSpace();
                if (at_ >= text_.size() || text_[at_] != '>') return false;
                ++at_;
                return true;
            } else {
                return false;
            }
        }
    }

    // The five named entities and character references (checked before); an
    // "&" that ends the part stays as it is, as libplist leaves it.
    static bool decode(std::string_view part, std::string& out) {
        while (!part.empty()) {
            const std::size_t amp = part.find('&');
            out.append(part.substr(0, amp));
            if (amp == std::string_view::npos) return true;
            if (amp + 1 == part.size()) {
                out += '&';
                return true;
            }
            part.remove_prefix(amp + 1);
            const std::size_t semicolon = part.find(';');
            if (semicolon == std::string_view::npos) return false;
            const std::string_view entity = part.substr(0, semicolon);
            part.remove_prefix(semicolon + 1);
            if (entity == "amp")
                out += '&';
            else if (entity == "apos")
                out += '\'';
            else if (entity == "quot")
                out += '"';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity.starts_with('#') && entity.size() > 1) {
                const bool hex = entity[1] == 'x';
                const std::string digits(entity.substr(hex ? 2 : 1));
                if (digits.empty() || digits.size() > 8) return false;
                char* end = nullptr;
                const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (end != digits.c_str() + digits.size() || value == 0 || value > 0x10FFFF) return false;
                appendUTF8(out, static_cast<char32_t>(value));
            } else {
                return false;
            }
        }
        return true;
    }

    bool element(std::string_view name, bool empty) {
        static constexpr std::string_view texts[] = {"key",  "string", "integer", "real",
                                                     "true", "false",  "data",    "date"};
        const bool container = name == "dict" || name == "array";
        if (!container && std::find(std::begin(texts), std::end(texts), name) == std::end(texts))
            return false;
        // libplist adds what follows an empty root to it: not followed here.
        if (rootSeen_ && stack_.empty()) return false;
        std::string content;
        if (!container && !empty && !readText(name, name == "key", content)) return false;
        const bool inDictionary = !stack_.empty() && stack_.back().dictionary;
        if (name == "key" && inDictionary && !pending_) {
            keys_ += 1;
            keyBytes_ += content.size();
            if (keys_ > maxValues) tooManyValues();
            if (keyBytes_ > maxTextBytes) tooManyBytes();
            dictionaries[stack_.back().index].push_back(std::move(content));
            pending_ = true;
            return true;
        }
        // Any other element is a value, which a dictionary takes only after a key.
        if (inDictionary && !pending_) return false;
        // Refused here, before libplist builds the tree: it frees a tree by
        // recursion, one call per level.
        if (stack_.size() > maxDepth) tooDeep();
        pending_ = false;
        if (!rootSeen_) emptyRoot_ = container && empty;
        rootSeen_ = true;
        if (name == "dict") {
            if (dictionaries.size() >= maxValues) tooManyValues();
            dictionaries.emplace_back();
            if (!empty) stack_.push_back(Frame{true, dictionaries.size() - 1});
        } else if (name == "array" && !empty) {
            stack_.push_back(Frame{false, 0});
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<Frame> stack_;
    bool pending_ = false; // a key waits for its value
    bool rootSeen_ = false;
    bool emptyRoot_ = false;
    std::size_t keys_ = 0;
    std::size_t keyBytes_ = 0;
};

// ---- libplist's tree, copied into values.

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};

class Copy {
public:
    // `xmlKeys`: the keys of an XML list's dictionaries, in the order of
    // their tags; none for a binary list.
    explicit Copy(const std::vector<std::vector<std::string>>* xmlKeys) : xmlKeys_(xmlKeys) {}

    Value value(plist_t node, std::size_t depth, const std::string& path) {
        if (depth > maxDepth) tooDeep();
        countValue();
        Value out;
        switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            out.kind = Value::Kind::dictionary;
            members(node, depth, path, out);
            break;
        case PLIST_ARRAY: {
            out.kind = Value::Kind::array;
            plist_array_iter raw = nullptr;
            plist_array_new_iter(node, &raw);
            const std::unique_ptr<void, Free> iter(raw);
            for (std::size_t i = 0; raw != nullptr; ++i) {
                plist_t item = nullptr;
                plist_array_next_item(node, raw, &item);
                if (item == nullptr) break;
                out.items.push_back(value(item, depth + 1, itemPath(path, i)));
            }
            break;
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            out.kind = Value::Kind::text;
            if (text == nullptr) break;
            out.text.assign(text, static_cast<std::size_t>(length));
            if (out.text.find('\0') != std::string::npos)
                throw Error(located(path, "a text holds a NUL character"));
            if (!isValidUTF8(out.text)) throw Error(located(path, "a text is not valid Unicode text"));
            countBytes(out.text.size());
            break;
        }
        case PLIST_UINT:
            out.kind = Value::Kind::integer;
            plist_get_uint_val(node, &out.integer);
            break;
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            out.kind = Value::Kind::boolean;
            out.boolean = flag != 0;
            break;
        }
        default:
            break;
        }
        return out;
    }

private:
    void countValue() {
        if (++values_ > maxValues) tooManyValues();
    }
    void countBytes(std::size_t bytes) {
        bytes_ += bytes;
        if (bytes_ > maxTextBytes) tooManyBytes();
    }

    // Keys are read only after the checks above made sure that none holds a
    // NUL, on which libplist's key reader aborts.
    void members(plist_t node, std::size_t depth, const std::string& path, Value& out) {
        if (xmlKeys_ != nullptr) checkXmlKeys(node, path);
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(node, &raw);
        const std::unique_ptr<void, Free> iter(raw);
        std::set<std::string, std::less<>> seen;
        for (std::size_t i = 0; raw != nullptr; ++i) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, raw, &rawKey, &item);
            const std::unique_ptr<char, Free> key(rawKey);
            if (item == nullptr) break;
            if (key == nullptr) throw Error(located(path, "a key is not a text"));
            std::string name(key.get());
            if (!isValidUTF8(name)) throw Error(located(path, "a key is not valid Unicode text"));
            countValue();
            countBytes(name.size());
            const std::string where = memberPath(path, name, i);
            if (!seen.insert(name).second) throw Error(located(where, "the key appears twice"));
            Value member = value(item, depth + 1, where);
            out.members.push_back(Member{std::move(name), std::move(member)});
        }
    }

    // The keys written in the XML text are the keys of the tree: none twice,
    // none left without a value.
    void checkXmlKeys(plist_t node, const std::string& path) {
        if (nextDictionary_ >= xmlKeys_->size()) throw Error("not a property list");
        const std::vector<std::string>& keys = (*xmlKeys_)[nextDictionary_++];
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!seen.insert(keys[i]).second)
                throw Error(located(memberPath(path, keys[i], i), "the key appears twice"));
        }
        if (keys.size() != plist_dict_get_size(node)) throw Error(located(path, "a key without a value"));
    }

    const std::vector<std::vector<std::string>>* xmlKeys_;
    std::size_t nextDictionary_ = 0;
    std::size_t values_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace

const Value* Value::member(std::string_view key) const {
    if (kind != Kind::dictionary) return nullptr;
    for (const Member& member : members) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

Value parse(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) throw Error("property list too large");
    const bool binary = bytes.starts_with(binaryMagic);
    XmlKeys xml(bytes);
    bool followed = true;
    if (binary) {
        BinaryCheck(bytes).run();
    } else {
        checkXml(bytes);
        followed = xml.run();
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    const std::unique_ptr<void, PlistFree> root(raw);
    // XML this reader cannot follow as libplist reads it could hide keys.
    if (raw == nullptr || !followed) throw Error("not a property list");
    return Copy(binary ? nullptr : &xml.dictionaries).value(raw, 0, "");
}

} // namespace tessaline::PropertyList
