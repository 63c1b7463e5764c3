// One value worked out from a key, kept while the key stays equal: asked
// again with an equal key, it is given without being worked out again.
#pragma once

#include <optional>
#include <utility>

namespace tessaline {

template <class Key, class Value>
class KeptValue {
public:
    // The value for `key`, made by `make()` when the key differs from the
    // one it was kept for (or none is kept yet).
    template <class Make>
    const Value& get(Key key, Make&& make) {
        if (!kept_ || !(kept_->first == key)) kept_.emplace(std::move(key), make());
        return kept_->second;
    }

private:
    std::optional<std::pair<Key, Value>> kept_;
};

} // namespace tessaline
