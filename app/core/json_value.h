// The one JSON codec of the system: an ordered tree that keeps member order,
// duplicate keys and number literals exactly as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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

struct JSONMember;

class JSONValue {
public:
    enum class Kind { object, array, string, number, boolean, null };
    using Members = std::vector<JSONMember>;
    using Items = std::vector<JSONValue>;
    using Path = std::vector<std::string>;

    // null
    JSONValue();

    static JSONValue object(Members members = {});
    static JSONValue array(Items items = {});
    static JSONValue string(std::string text);
    // A number from its literal text, taken as it stands (not checked).
    static JSONValue number(std::string literal);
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
    // skipped silently.
    static std::vector<JSONValue> parseLines(std::string_view text);

    // Nesting deeper than this fails with "nesting too deep".
    static constexpr std::size_t maxDepth = 512;

    Kind kind() const;
    bool isObject() const { return kind() == Kind::object; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString() const { return kind() == Kind::string; }
    bool isNumber() const { return kind() == Kind::number; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNull() const { return kind() == Kind::null; }

    // Access: absent when the receiver is of another kind.
    // The first member with the key (objects only).
    std::optional<JSONValue> operator[](std::string_view key) const;
    // Pointer form of the same lookup, without copying (nullptr when absent).
    const JSONValue* find(std::string_view key) const;
    std::optional<JSONValue> valueAt(const Path& path) const;
    const JSONValue* findAt(std::initializer_list<std::string_view> path) const;

    const Members* members() const;
    const Items* items() const;
    std::optional<std::string> stringValue() const;
    const std::string* stringPtr() const;
    std::optional<bool> boolValue() const;
    // The literal of a number (numbers only).
    const std::string* numberText() const;
    // Numbers only: the literal read as a double (absent when it does not read).
    std::optional<double> doubleValue() const;
    // Numbers only: integral doubles below 2^53 in magnitude (3, 3.0, 1e3).
    std::optional<std::int64_t> intValue() const;

    // Editing returns a new value; the receiver is unchanged.
    JSONValue setting(const Path& path, JSONValue value) const;
    JSONValue removing(const Path& path) const;

    // Pretty text, two-space indentation, no final line break.
    std::string serialized() const;
    void writeInto(std::string& out, int level) const;

    bool operator==(const JSONValue& other) const;

private:
    struct Node;
    explicit JSONValue(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> node_; // never null
    friend class JSONParser;
};

struct JSONMember {
    std::string key;
    JSONValue value;
    bool operator==(const JSONMember&) const = default;
};

} // namespace tessaline
