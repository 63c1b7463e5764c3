// Immutable texts that copy by sharing: the few-valued texts of many records
// (projects, authors, outcome codes, model names) are held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
    ~SharedText() {
        if (counted()) release();
    }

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
        // Open addressing, linear probing; a power of two slots, at most half full.
        struct Slot;
        void grow();
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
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
    friend class std::optional<SharedText>;
    struct Block {
        std::uint32_t references; // changed atomically only
        std::uint32_t size;
        char text[1]; // size bytes and a NUL
    };
    // The mark of an absent optional text (never dereferenced).
    static const char absentMark_;
    static Block* absent() noexcept { return reinterpret_cast<Block*>(const_cast<char*>(&absentMark_)); }
    // A block with a count: neither the empty text nor the absent mark.
    bool counted() const noexcept { return block_ != nullptr && block_ != absent(); }
    void retain() const noexcept;
    void release() noexcept;
    Block* block_ = nullptr; // null: the empty text
};

struct SharedText::Pool::Slot {
    std::uint64_t hash = 0;
    SharedText text; // empty: a free slot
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

// An optional text is as small as the text: absence is a mark in the text's
// pointer instead of a flag beside it (a record holds a dozen of them). It is
// a complete `std::optional`: construction and assignment from texts, from
// `std::nullopt` and from other optionals, `*`, `->`, `value_or`, `reset`,
// `emplace`, and the standard comparisons and hash, which read it through
// `has_value()` and `*`.
namespace std {

template <>
class optional<tessaline::SharedText> {
    using Text = tessaline::SharedText;

    template <class U>
    static constexpr bool fromValue =
        std::is_constructible_v<Text, U&&> && !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
        !std::is_same_v<std::remove_cvref_t<U>, optional>;
    template <class U, class From>
    static constexpr bool fromOptional =
        !std::is_same_v<U, Text> && std::is_constructible_v<Text, From> &&
        !std::is_constructible_v<Text, optional<U>&> && !std::is_constructible_v<Text, const optional<U>&> &&
        !std::is_constructible_v<Text, optional<U>&&> && !std::is_constructible_v<Text, const optional<U>&&> &&
        !std::is_convertible_v<optional<U>&, Text> && !std::is_convertible_v<const optional<U>&, Text> &&
        !std::is_convertible_v<optional<U>&&, Text> && !std::is_convertible_v<const optional<U>&&, Text>;

public:
    using value_type = Text;

    optional() noexcept { text_.block_ = Text::absent(); }
    optional(std::nullopt_t) noexcept : optional() {}
    optional(const optional& other) noexcept = default; // the text's copy keeps the mark
    // A moved-from text is present and empty, as in any std::optional.
    optional(optional&& other) noexcept : optional() {
        if (other.has_value()) text_ = std::move(other.text_);
    }
    template <class... Arguments, std::enable_if_t<std::is_constructible_v<Text, Arguments...>, int> = 0>
    explicit optional(std::in_place_t, Arguments&&... arguments) : text_(std::forward<Arguments>(arguments)...) {}
    template <class U = Text, std::enable_if_t<fromValue<U>, int> = 0>
    optional(U&& value) : text_(std::forward<U>(value)) {}
    template <class U, std::enable_if_t<fromOptional<U, const U&>, int> = 0>
    optional(const optional<U>& other) : optional() {
        if (other) text_ = Text(*other);
    }
    template <class U, std::enable_if_t<fromOptional<U, U&&>, int> = 0>
    optional(optional<U>&& other) : optional() {
        if (other) text_ = Text(std::move(*other));
    }
    ~optional() = default; // the text's destructor passes over the mark

    optional& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    optional& operator=(const optional& other) noexcept = default;
    optional& operator=(optional&& other) noexcept {
        if (this == &other) return *this;
        if (other.has_value())
            text_ = std::move(other.text_); // leaves the other holding an empty text, as std::optional does
        else
            reset();
        return *this;
    }
    template <class U = Text, std::enable_if_t<fromValue<U>, int> = 0>
    optional& operator=(U&& value) {
        text_ = Text(std::forward<U>(value));
        return *this;
    }
    template <class U, std::enable_if_t<fromOptional<U, const U&>, int> = 0>
    optional& operator=(const optional<U>& other) {
        if (other)
            text_ = Text(*other);
        else
            reset();
        return *this;
    }
    template <class U, std::enable_if_t<fromOptional<U, U&&>, int> = 0>
    optional& operator=(optional<U>&& other) {
        if (other)
            text_ = Text(std::move(*other));
        else
            reset();
        return *this;
    }

    template <class... Arguments>
    Text& emplace(Arguments&&... arguments) {
        text_ = Text(std::forward<Arguments>(arguments)...);
        return text_;
    }
    void swap(optional& other) noexcept { std::swap(text_.block_, other.text_.block_); }
    void reset() noexcept {
        text_.release();
        text_.block_ = Text::absent();
    }

    bool has_value() const noexcept { return text_.block_ != Text::absent(); }
    explicit operator bool() const noexcept { return has_value(); }
    const Text* operator->() const noexcept { return &text_; }
    Text* operator->() noexcept { return &text_; }
    const Text& operator*() const& noexcept { return text_; }
    Text& operator*() & noexcept { return text_; }
    Text&& operator*() && noexcept { return std::move(text_); }
    const Text&& operator*() const&& noexcept { return std::move(text_); }
    const Text& value() const& {
        if (!has_value()) throw std::bad_optional_access();
        return text_;
    }
    Text& value() & {
        if (!has_value()) throw std::bad_optional_access();
        return text_;
    }
    Text&& value() && {
        if (!has_value()) throw std::bad_optional_access();
        return std::move(text_);
    }
    const Text&& value() const&& {
        if (!has_value()) throw std::bad_optional_access();
        return std::move(text_);
    }
    template <class U>
    Text value_or(U&& fallback) const& {
        return has_value() ? text_ : Text(std::forward<U>(fallback));
    }
    template <class U>
    Text value_or(U&& fallback) && {
        return has_value() ? std::move(text_) : Text(std::forward<U>(fallback));
    }

private:
    Text text_;
};

} // namespace std

static_assert(sizeof(std::optional<tessaline::SharedText>) == sizeof(void*));

template <>
struct std::hash<tessaline::SharedText> {
    std::size_t operator()(const tessaline::SharedText& text) const noexcept {
        return std::hash<std::string_view>()(text.view());
    }
};
