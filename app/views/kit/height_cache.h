// What a height-for-width text remembers of its measurements: the height at
// each width a layout asked for and its ideal width, until its text or look
// changes. Layouts ask again and again for the same few widths, and each
// answer would otherwise lay the whole text out once more.
#pragma once

#include <map>
#include <optional>

namespace tessaline {

class HeightCache {
public:
    // The height at `width` (at least 1), measured by `measure(width)` the
    // first time it is asked.
    template <class Measure>
    int height(int width, Measure&& measure) const {
        width = width < 1 ? 1 : width;
        if (const auto found = heights_.find(width); found != heights_.end()) return found->second;
        const int measured = measure(width);
        // A window dragged wider and narrower asks for many widths; a few are enough.
        if (heights_.size() > 16) heights_.clear();
        heights_.emplace(width, measured);
        return measured;
    }

    // The ideal width, measured by `measure()` the first time it is asked.
    template <class Measure>
    int idealWidth(Measure&& measure) const {
        if (!idealWidth_) idealWidth_ = measure();
        return *idealWidth_;
    }

    void clear() {
        heights_.clear();
        idealWidth_.reset();
    }

private:
    mutable std::map<int, int> heights_;
    mutable std::optional<int> idealWidth_;
};

} // namespace tessaline
