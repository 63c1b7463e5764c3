// Writes binary property lists ("bplist00") object by object, so that tests
// can make shapes no well-behaved writer makes: a NUL inside a key, a lone
// UTF-16 surrogate, a key that is not a text, objects shared many times over,
// an object that contains itself, a damaged trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline::testing {

class BinaryPlist {
public:
    using Ref = std::size_t;

    // A text stored as ASCII (marker 0x5), its bytes as given.
    Ref ascii(std::string_view bytes) { return add(header(0x50, bytes.size()) + std::string(bytes)); }
    // A text stored as UTF-16 (marker 0x6), its code units as given.
    Ref utf16(std::u16string_view units) {
        std::string out = header(0x60, units.size());
        for (char16_t unit : units) {
            out += static_cast<char>(unit >> 8);
            out += static_cast<char>(unit & 0xff);
        }
        return add(out);
    }
    Ref integer(std::int64_t value) { return add("\x13" + big(static_cast<std::uint64_t>(value), 8)); }
    Ref boolean(bool value) { return add(value ? "\x09" : "\x08"); }
    Ref data(std::string_view bytes) { return add(header(0x40, bytes.size()) + std::string(bytes)); }
    Ref array(const std::vector<Ref>& items) {
        std::string out = header(0xA0, items.size());
        for (Ref item : items)
            out += reference(item);
        return add(out);
    }
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& members) {
        std::string out = header(0xD0, members.size());
        for (const auto& member : members)
            out += reference(member.first);
        for (const auto& member : members)
            out += reference(member.second);
        return add(out);
    }
    // A dictionary whose keys are ASCII texts.
    Ref dictionary(std::initializer_list<std::pair<std::string_view, Ref>> members) {
        std::vector<std::pair<Ref, Ref>> pairs;
        for (const auto& [key, value] : members)
            pairs.emplace_back(ascii(key), value);
        return dictionary(pairs);
    }
    // An object whose bytes are given later (by `define`): a container can
    // then refer to itself.
    Ref reserve() { return add(""); }
    void define(Ref object, std::string bytes) { objects_[object] = std::move(bytes); }
    // An object of any marker, written as given.
    Ref raw(std::string bytes) { return add(std::move(bytes)); }
    // The object bytes of a container that `define` can give a reserved object.
    std::string arrayBytes(const std::vector<Ref>& items) const {
        std::string out = header(0xA0, items.size());
        for (Ref item : items)
            out += reference(item);
        return out;
    }

    // The whole list with `top` as its root object.
    std::string bytes(Ref top) const {
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const std::string& object : objects_) {
            offsets.push_back(out.size());
            out += object;
        }
        const std::uint64_t table = out.size();
        for (std::uint64_t offset : offsets)
            out += big(offset, 4);
        out += std::string(6, '\0');
        out += '\x04'; // offset size
        out += static_cast<char>(referenceSize);
        out += big(objects_.size(), 8) + big(top, 8) + big(table, 8);
        return out;
    }

private:
    static constexpr std::size_t referenceSize = 2;

    static std::string big(std::uint64_t value, int size) {
        std::string out;
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xff);
        return out;
    }
    // A marker with its count: in the low four bits when below 15, else as
    // an integer object that follows.
    static std::string header(unsigned marker, std::size_t count) {
        if (count < 15) return std::string(1, static_cast<char>(marker | count));
        return std::string(1, static_cast<char>(marker | 0x0f)) + "\x12" + big(count, 4);
    }
    static std::string reference(Ref object) { return big(object, referenceSize); }
    Ref add(std::string bytes) {
        objects_.push_back(std::move(bytes));
        return objects_.size() - 1;
    }

    std::vector<std::string> objects_;
};

} // namespace tessaline::testing
