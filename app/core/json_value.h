// The one JSON codec of the system: an ordered tree that keeps member order,
// duplicate keys and number literals exactly as written.
//
// How to use it
// -------------
// Each parse builds one immutable document: its nodes lie flat in one block
// (an object or array followed by its members in order) beside one byte
// buffer holding the decoded keys, strings and number literals. A `JSONValue`
// is a small handle (document, node): copying one is cheap, and copies may be
// handed to other threads. A handle keeps its whole document alive, so a
// sub-value stays valid after the parse's other handles are gone — and keeps
// the whole text's tree in memory while it lives.
//
// Accessors give views into the document, never copies:
//   const JSONValue* v = json.find("key");        // nullptr when absent
//   JSONText s = v->stringPtr();                  // optional<string_view>; s == nullptr when absent
//   for (auto [key, value] : json.members()) ...   // key: string_view, value: const JSONValue&
//   for (const JSONValue& item : json.items()) ...
//   if (auto list = json.items()) list->size();    // false when not an array
// Pointers, references and views stay valid while any handle of the same
// document lives. Copy (`JSONValue copy = *v;`, `std::string(*s)`) to keep a
// value longer than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The error of every JSON reader: a message and a byte offset into the input.
// what() and description() are "<message> at offset <offset>".
class JSONParseError : public std::runtime_error {
public:
    JSONParseError(std::string message, std::size_t offset);
    const std::string& message() const { return message_; }
    std::size_t offset() const { return offset_; }
    std::string description() const { return what(); }

private:
    std::string message_;
    std::size_t offset_;
};

// The text of a string or number: a view into its document, absent for
// values of other kinds. Reads like the pointer it replaces: `text == nullptr`
// tests for absence (plain std::optional<std::string_view> would instead
// compare against a string made from a null pointer).
class JSONText {
public:
    JSONText() = default;
    JSONText(std::nullopt_t) {}
    JSONText(std::string_view text) : text_(text) {}
    JSONText(const std::optional<std::string_view>& text) : text_(text) {}
    operator std::optional<std::string_view>() const { return text_; }

    bool has_value() const { return text_.has_value(); }
    explicit operator bool() const { return text_.has_value(); }
    const std::string_view& operator*() const { return *text_; }
    const std::string_view* operator->() const { return &*text_; }
    const std::string_view& value() const { return text_.value(); }
    std::string_view value_or(std::string_view fallback) const { return text_.value_or(fallback); }

    friend bool operator==(const JSONText& text, std::nullptr_t) { return !text.text_; }
    friend bool operator==(const JSONText& text, std::nullopt_t) { return !text.text_; }
    friend bool operator==(const JSONText& text, std::string_view other) { return text.text_ == other; }
    friend bool operator==(const JSONText& a, const JSONText& b) { return a.text_ == b.text_; }

private:
    std::optional<std::string_view> text_;
};

struct JSONMember;
struct JSONMemberView;
class JSONMemberRange;
class JSONItemRange;
struct JSONDocument;

class JSONValue {
public:
    enum class Kind : std::uint8_t { object, array, string, number, boolean, null };
    // Builder lists, for `object` and `array`.
    using Members = std::vector<JSONMember>;
    using Items = std::vector<JSONValue>;
    using Path = std::vector<std::string>;

    // null
    JSONValue() = default;
    JSONValue(const JSONValue& other) noexcept;
    JSONValue(JSONValue&& other) noexcept;
    JSONValue& operator=(const JSONValue& other) noexcept;
    JSONValue& operator=(JSONValue&& other) noexcept;
    ~JSONValue();

    static JSONValue object();
    static JSONValue object(const Members& members);
    static JSONValue array();
    static JSONValue array(const Items& items);
    static JSONValue string(std::string_view text);
    // A number from its literal text, taken as it stands (not checked).
    static JSONValue number(std::string_view literal);
    static JSONValue boolean(bool value);
    static JSONValue null();
    // Integer → its decimal text.
    static JSONValue fromInt(std::int64_t value);
    // Finite double → integral text below 1e15 in magnitude ("2", "-0.0" → "0"),
    // else the shortest round-trip text ("0.25").
    static JSONValue fromDouble(double value);

    // Reading. Throws JSONParseError.
    static JSONValue parse(std::string_view text);
    static JSONValue parseBytes(const std::uint8_t* bytes, std::size_t size);
    // JSON lines: pieces between line feeds; empty and unreadable pieces are
    // skipped silently. Each value has a document of its own.
    static std::vector<JSONValue> parseLines(std::string_view text);

    // Nesting deeper than this fails with "nesting too deep".
    static constexpr std::size_t maxDepth = 512;

    Kind kind() const { return kind_; }
    bool isObject() const { return kind_ == Kind::object; }
    bool isArray() const { return kind_ == Kind::array; }
    bool isString() const { return kind_ == Kind::string; }
    bool isNumber() const { return kind_ == Kind::number; }
    bool isBool() const { return kind_ == Kind::boolean; }
    bool isNull() const { return kind_ == Kind::null; }

    // Access: absent when the receiver is of another kind.
    // The first member with the key (objects only).
    std::optional<JSONValue> operator[](std::string_view key) const;
    // Pointer form of the same lookup, without copying (nullptr when absent);
    // the pointer lives as long as the document.
    const JSONValue* find(std::string_view key) const;
    std::optional<JSONValue> valueAt(const Path& path) const;
    const JSONValue* findAt(std::initializer_list<std::string_view> path) const;

    // The members of an object in order, duplicates kept; the range tests
    // false (and is empty) when the receiver is no object.
    JSONMemberRange members() const;
    // The items of an array; tests false (and is empty) for other kinds.
    JSONItemRange items() const;
    std::optional<std::string> stringValue() const;
    // The text of a string (strings only), a view into the document.
    JSONText stringPtr() const;
    std::optional<bool> boolValue() const;
    // The literal of a number (numbers only), a view into the document.
    JSONText numberText() const;
    // Numbers only: the literal read as a double (absent when it does not read).
    std::optional<double> doubleValue() const;
    // Numbers only: integral doubles below 2^53 in magnitude (3, 3.0, 1e3).
    std::optional<std::int64_t> intValue() const;

    // Editing returns a new value; the receiver is unchanged. The path acts on
    // every member with its key at each level, so that a file with repeated
    // keys means the same to readers that take the first and the last one:
    // `setting` replaces the value in each of them (and adds the key at the
    // end of a level that lacks it), `removing` removes all of them.
    JSONValue setting(const Path& path, const JSONValue& value) const;
    JSONValue removing(const Path& path) const;

    // Pretty text, two-space indentation, no final line break.
    std::string serialized() const;
    void writeInto(std::string& out, int level) const;

    bool operator==(const JSONValue& other) const;

private:
    friend struct JSONDocument;
    friend class JSONParser;
    friend class JSONBuilder;
    friend class JSONMemberRange;
    friend class JSONItemRange;
    friend class JSONReusingParser;

    JSONValue(const JSONDocument* document, std::uint32_t index, Kind kind, bool flag, bool owning) noexcept;

    const JSONDocument* document_ = nullptr; // null for values with no document (null, booleans)
    std::uint32_t index_ = 0;
    Kind kind_ = Kind::null;
    bool bool_ = false;
    bool owning_ = true; // false for the handle a document keeps inside each node
};

// Parses texts one after another (the lines of a log, say) into room that
// it keeps from text to text: a parse's value, and every view into it, is
// valid until the next parse or the parser's end. A handle copied out of it
// keeps its document as usual; the next parse then takes new room.
class JSONReusingParser {
public:
    JSONReusingParser() = default;
    JSONReusingParser(const JSONReusingParser&) = delete;
    JSONReusingParser& operator=(const JSONReusingParser&) = delete;
    ~JSONReusingParser();

    // As JSONValue::parse. Throws JSONParseError.
    const JSONValue& parse(std::string_view text);

private:
    JSONValue value_;
    const JSONDocument* held_ = nullptr; // the document parsed into, kept for reuse
    std::size_t nodeCapacity_ = 0;
    std::size_t byteCapacity_ = 0;
};

// A member as the builders take it.
struct JSONMember {
    std::string key;
    JSONValue value;
    bool operator==(const JSONMember&) const = default;
};

// A member as the accessors give it: views into the document.
struct JSONMemberView {
    std::string_view key;
    const JSONValue& value;
};

// Forward ranges over the members or items of one node. They also read like
// the pointers they replace: `if (range)`, `range->size()`, `*range`,
// `range == nullptr` (no object / no array).
class JSONMemberRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JSONMemberView;
        using difference_type = std::ptrdiff_t;
        using reference = JSONMemberView;
        using pointer = void;
        iterator() = default;
        JSONMemberView operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return index_ == other.index_; }

    private:
        friend class JSONMemberRange;
        iterator(const JSONDocument* document, std::uint32_t index) : document_(document), index_(index) {}
        const JSONDocument* document_ = nullptr;
        std::uint32_t index_ = 0;
    };

    JSONMemberRange() = default;
    iterator begin() const { return iterator(document_, first_); }
    iterator end() const { return iterator(document_, end_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    JSONMemberView front() const { return *begin(); }
    JSONMemberView operator[](std::size_t i) const;
    JSONMemberView at(std::size_t i) const;

    explicit operator bool() const { return valid_; }
    JSONMemberRange operator*() const { return *this; }
    const JSONMemberRange* operator->() const { return this; }
    bool operator==(std::nullptr_t) const { return !valid_; }

private:
    friend class JSONValue;
    JSONMemberRange(const JSONDocument* document, std::uint32_t first, std::uint32_t end, std::uint32_t count)
        : document_(document), first_(first), end_(end), count_(count), valid_(true) {}
    const JSONDocument* document_ = nullptr;
    std::uint32_t first_ = 0, end_ = 0, count_ = 0;
    bool valid_ = false;
};

class JSONItemRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JSONValue;
        using difference_type = std::ptrdiff_t;
        using reference = const JSONValue&;
        using pointer = const JSONValue*;
        iterator() = default;
        const JSONValue& operator*() const;
        const JSONValue* operator->() const { return &**this; }
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return index_ == other.index_; }

    private:
        friend class JSONItemRange;
        iterator(const JSONDocument* document, std::uint32_t index) : document_(document), index_(index) {}
        const JSONDocument* document_ = nullptr;
        std::uint32_t index_ = 0;
    };

    JSONItemRange() = default;
    iterator begin() const { return iterator(document_, first_); }
    iterator end() const { return iterator(document_, end_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const JSONValue& front() const { return *begin(); }
    const JSONValue& operator[](std::size_t i) const;
    const JSONValue& at(std::size_t i) const;

    explicit operator bool() const { return valid_; }
    JSONItemRange operator*() const { return *this; }
    const JSONItemRange* operator->() const { return this; }
    bool operator==(std::nullptr_t) const { return !valid_; }

private:
    friend class JSONValue;
    JSONItemRange(const JSONDocument* document, std::uint32_t first, std::uint32_t end, std::uint32_t count)
        : document_(document), first_(first), end_(end), count_(count), valid_(true) {}
    const JSONDocument* document_ = nullptr;
    std::uint32_t first_ = 0, end_ = 0, count_ = 0;
    bool valid_ = false;
};

} // namespace tessaline
