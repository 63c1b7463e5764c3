// Random 128-bit identifiers (version 4) and their usual text form.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace tessaline {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random identifier from the system's random source.
    static UUID random();

    // A random identifier drawn from the given generator (tests pass a seeded
    // one to get repeatable identifiers).
    template <std::uniform_random_bit_generator Generator> static UUID random(Generator& generator) {
        std::uniform_int_distribution<unsigned> byte(0, 255);
        UUID uuid;
        for (auto& b : uuid.bytes)
            b = static_cast<std::uint8_t>(byte(generator));
        uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
        uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // variant 1
        return uuid;
    }

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper-case hex in 8-4-4-4-12 groups.
    std::string string() const;

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;
};

} // namespace tessaline

template <> struct std::hash<tessaline::UUID> {
    std::size_t operator()(const tessaline::UUID& uuid) const noexcept;
};
