/*
 * Creates random identifiers, writes them as text and hashes them for use as keys in unordered
 * containers.
 */
#include "core/uuid.h"

namespace tessaline {

UUID UUID::random() {
    // Each thread seeds its own generator on first use, so calls share no state and need no lock.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return random(generator);
}

std::string UUID::string() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    return out;
}

} // namespace tessaline

std::size_t std::hash<tessaline::UUID>::operator()(const tessaline::UUID& uuid) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto b : uuid.bytes)
        h = (h ^ b) * 1099511628211ull;
    // Multiplying after each XOR makes byte order count.
    return h;
}
