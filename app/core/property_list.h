// Property lists from outside, XML or binary, read into plain values.
//
// libplist trusts what it reads in ways a hostile file can use: reading a key
// that holds a NUL fails an assertion and aborts the process, and a binary
// list's shared objects are copied once per reference, so that a few hundred
// bytes ask for gigabytes. The bytes are therefore checked before libplist
// reads them: a binary list's whole object graph (bounds, references, no
// object inside itself, nesting, the size of the tree it expands to, keys
// that are texts, every text valid and without NUL); an XML list's text
// (valid UTF-8, no NUL byte, character references to characters only,
// nested no deeper than the limit: libplist frees a tree by recursion). Its
// tree is then copied into `Value`s, checked again, so that no caller ever
// touches a libplist node. A key twice in one dictionary is refused in both
// forms: libplist would keep the last of them in an XML list without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::PropertyList {

// What is wrong with a list, in English: "<where>: <what>" when it lies at a
// key path ("EnvironmentVariables: a key holds a NUL character"), else
// "<what>".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Member;

struct Value {
    enum class Kind { dictionary, array, text, integer, boolean, other };

    Kind kind = Kind::other;
    std::string text;          // a text: valid UTF-8 without NUL
    std::uint64_t integer = 0; // an integer as libplist reads it: a negative one wraps around
    bool boolean = false;
    std::vector<Member> members; // a dictionary, in order; keys unique
    std::vector<Value> items;    // an array

    // The member of a dictionary under `key`; none for a missing key or another kind.
    const Value* member(std::string_view key) const;
    bool isText() const { return kind == Kind::text; }
};

struct Member {
    std::string key;
    Value value;
};

// Limits of any list read here; an agent's list is a dictionary of a few
// dozen values nested three deep.
inline constexpr std::size_t maxDepth = 32;          // containers inside containers
inline constexpr std::size_t maxValues = 16384;      // values of the tree, keys included
inline constexpr std::size_t maxTextBytes = 1 << 20; // bytes of its texts, keys and data

// An XML or binary property list → its root value. Throws Error.
Value parse(std::string_view bytes);

} // namespace tessaline::PropertyList
