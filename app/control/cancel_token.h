// Cancellation of a running task: whoever holds a copy of a token can cancel
// it, and the work that was handed the token reacts through its handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaline {

struct CancelTokenState;

// Copies share one state. A token is used on one thread, the main thread:
// cancel() runs the handlers on the spot, in the order they were added.
class CancelToken {
public:
    CancelToken();

    // Idempotent: only the first call runs the handlers.
    void cancel() const;
    bool isCancelled() const;

    // Keeps a handler installed for its own lifetime.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

        // Removes the handler now.
        void reset();

    private:
        friend class CancelToken;
        Registration(std::weak_ptr<CancelTokenState> state, std::uint64_t id);
        std::weak_ptr<CancelTokenState> state_;
        std::uint64_t id_ = 0;
    };

    // Installs a handler that runs when the token is cancelled; on a token
    // that is cancelled already it runs at once (and nothing stays installed).
    [[nodiscard]] Registration onCancel(std::function<void()> handler) const;

private:
    std::shared_ptr<CancelTokenState> state_;
};

} // namespace tessaline
