// Immutable texts that copy by sharing: the few-valued texts of many records
// (projects, authors, outcome codes, model names) are held once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

// A text of one pointer's size. Copying bumps an atomic count, so copies may
// cross threads; the text never changes (assigning replaces the whole text).
// Reads like a `std::string`: converts to `std::string_view` and
// `std::string`, compares with texts of either kind and with literals, and
// joins with `+`.
class SharedText {
public:
    SharedText() noexcept = default; // the empty text
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    SharedText& operator=(std::string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const std::string& text) { return *this = SharedText(text); }
    SharedText& operator=(const char* text) { return *this = SharedText(text); }
    ~SharedText() { release(); }

    const char* data() const noexcept { return block_ ? block_->text : ""; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return block_ ? block_->size : 0; }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }

    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    // Texts held once per pool: equal texts given to one pool share one copy.
    // A pool belongs to one thread at a time; what it gives out is free to go
    // anywhere and outlives it.
    class Pool {
    public:
        SharedText operator()(std::string_view text);

    private:
        std::unordered_map<std::string_view, SharedText> texts_;
    };

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.block_ == b.block_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
    // Ordered as their bytes.
    friend bool operator<(const SharedText& a, std::string_view b) noexcept { return a.view() < b; }
    friend bool operator<(std::string_view a, const SharedText& b) noexcept { return a < b.view(); }
    friend bool operator<(const SharedText& a, const SharedText& b) noexcept { return a.view() < b.view(); }
    friend bool operator>(const SharedText& a, std::string_view b) noexcept { return a.view() > b; }
    friend bool operator>(std::string_view a, const SharedText& b) noexcept { return a > b.view(); }
    friend bool operator>(const SharedText& a, const SharedText& b) noexcept { return a.view() > b.view(); }
    friend bool operator<(const SharedText& a, const char* b) noexcept { return a.view() < b; }
    friend bool operator<(const char* a, const SharedText& b) noexcept { return a < b.view(); }
    friend bool operator<(const SharedText& a, const std::string& b) noexcept { return a.view() < b; }
    friend bool operator<(const std::string& a, const SharedText& b) noexcept { return a < b.view(); }
    friend bool operator>(const SharedText& a, const char* b) noexcept { return a.view() > b; }
    friend bool operator>(const char* a, const SharedText& b) noexcept { return a > b.view(); }
    friend bool operator>(const SharedText& a, const std::string& b) noexcept { return a.view() > b; }
    friend bool operator>(const std::string& a, const SharedText& b) noexcept { return a > b.view(); }

private:
    struct Block {
        std::uint32_t references; // changed atomically only
        std::uint32_t size;
        char text[1]; // size bytes and a NUL
    };
    void release() noexcept;
    Block* block_ = nullptr; // null: the empty text
};

std::string operator+(const SharedText& a, std::string_view b);
std::string operator+(std::string_view a, const SharedText& b);
std::string operator+(const SharedText& a, const SharedText& b);
std::string operator+(const SharedText& a, const std::string& b);
std::string operator+(const std::string& a, const SharedText& b);
std::string operator+(const SharedText& a, const char* b);
std::string operator+(const char* a, const SharedText& b);
std::string operator+(std::string&& a, const SharedText& b);
std::ostream& operator<<(std::ostream& out, const SharedText& text);

} // namespace tessaline

template <>
struct std::hash<tessaline::SharedText> {
    std::size_t operator()(const tessaline::SharedText& text) const noexcept {
        return std::hash<std::string_view>()(text.view());
    }
};
