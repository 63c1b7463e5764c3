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
    void* memory = ::operator new(offsetof(Block, text) + text.size() + 1);
    block_ = static_cast<Block*>(memory);
    block_->references = 1;
    block_->size = std::uint32_t(text.size());
    std::memcpy(block_->text, text.data(), text.size());
    block_->text[text.size()] = '\0';
}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
    if (block_) std::atomic_ref(block_->references).fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (other.block_) std::atomic_ref(other.block_->references).fetch_add(1, std::memory_order_relaxed);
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
    if (block_ && std::atomic_ref(block_->references).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::operator delete(static_cast<void*>(block_));
    }
    block_ = nullptr;
}

SharedText SharedText::Pool::operator()(std::string_view text) {
    if (text.empty()) return {};
    auto found = texts_.find(text);
    if (found != texts_.end()) return found->second;
    SharedText shared(text);
    texts_.emplace(shared.view(), shared);
    return shared;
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
    a.append(b.view());
    return std::move(a);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.view();
}

} // namespace tessaline
