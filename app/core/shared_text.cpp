/*
 * Keeps a non-empty text in one heap block, behind its reference count and length, so copying a
 * handle only raises the count. A null pointer stands for the empty text; retain and release pass
 * over it and over the mark that an absent optional keeps in the same pointer. The pool hashes a
 * text, probes its slot table and hands out a copy of the stored handle, or stores the text in the
 * first free slot it meets.
 */
#include "core/shared_text.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace tessaline {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
    // Header, bytes and NUL share one allocation: behind the 8-byte header, five characters take 8
    // + 5 + 1 = 14 bytes.
    void* memory = ::operator new(offsetof(Block, text) + text.size() + 1);
    block_ = static_cast<Block*>(memory);
    block_->references = 1;
    block_->size = std::uint32_t(text.size());
    std::memcpy(block_->text, text.data(), text.size());
    block_->text[text.size()] = '\0';
}

const char SharedText::absentMark_ = 0;

void SharedText::retain() const noexcept {
    if (counted()) std::atomic_ref(block_->references).fetch_add(1, std::memory_order_relaxed);
}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
    retain();
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    other.retain();
    release();
    block_ = other.block_;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void SharedText::release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
    // Acquire-release order makes the other holders' use of the block happen before the delete.
    if (counted() && std::atomic_ref(block_->references).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::operator delete(static_cast<void*>(block_));
    }
    block_ = nullptr;
}

namespace {

// A cheap hash of short texts, eight bytes at a time. Texts made to collide
// cost no more than a bounded probe each (see `maxProbes`).
std::uint64_t hashOf(std::string_view text) noexcept {
    constexpr std::uint64_t factor = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = text.size() * factor;
    const char* p = text.data();
    std::size_t left = text.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * factor;
        hash ^= hash >> 29;
    };
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    // The last one to seven bytes are padded with zeros; the length in the starting hash sets such
    // a text apart from one that really ends in zero bytes.
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        mix(word);
    }
    return hash ^ (hash >> 32);
}

// Slots looked at before a text is given out unshared.
constexpr int maxProbes = 32;

} // namespace

SharedText SharedText::Pool::operator()(std::string_view text) {
    if (text.empty()) return {};
    // Grows before the table would pass half full: with 64 slots, the 33rd text gives 33 * 2 = 66
    // > 64. The first call grows from no slots at all; without that the mask below would wrap.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hashOf(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = std::size_t(hash) & mask;
    for (int probes = 0; probes < maxProbes; ++probes, i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        // Entries are never removed, so a free slot ends the search: the text cannot be stored
        // further along.
        if (slot.text.empty()) {
            slot.hash = hash;
            slot.text = SharedText(text);
            ++used_;
            return slot.text;
        }
        if (slot.hash == hash && slot.text.view() == text) return slot.text;
    }
    // A crowded neighbourhood: the text is simply not shared.
    return SharedText(text);
}

void SharedText::Pool::grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (slot.text.empty()) continue;
        // The kept hash spares reading the text again. One more bit counts after doubling, so hash
        // 70 moves from slot 6 of 64 to slot 70 of 128.
        std::size_t i = std::size_t(slot.hash) & mask;
        while (!slots_[i].text.empty())
            i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

namespace {
std::string joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
}
} // namespace

std::string operator+(const SharedText& a, std::string_view b) { return joined(a, b); }
std::string operator+(std::string_view a, const SharedText& b) { return joined(a, b); }
std::string operator+(const SharedText& a, const SharedText& b) { return joined(a, b); }
std::string operator+(const SharedText& a, const std::string& b) { return joined(a, b); }
std::string operator+(const std::string& a, const SharedText& b) { return joined(a, b); }
std::string operator+(const SharedText& a, const char* b) { return joined(a, b); }
std::string operator+(const char* a, const SharedText& b) { return joined(a, b); }
std::string operator+(std::string&& a, const SharedText& b) {
    // Appends in place, so the buffer of the expiring left side is reused.
    a.append(b.view());
    return std::move(a);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.view();
}

} // namespace tessaline
