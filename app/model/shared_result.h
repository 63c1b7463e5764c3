// A result that several coroutines await: the one piece of work that makes
// it finishes it once, and every awaiter, earlier or later, gets the same
// value. Everything happens on the main thread; awaiters that were waiting
// resume from the event loop, never from inside finish().
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tessaline {

template <class T> class SharedResult {
public:
    SharedResult() : state_(std::make_shared<State>()) {}

    bool isFinished() const { return state_->value.has_value(); }
    // Only the first call counts.
    void finish(T value) {
        if (state_->value) return;
        state_->value.emplace(std::move(value));
        auto waiters = std::move(state_->waiters);
        state_->waiters.clear();
        for (auto handle : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
    // Copies share one result.
    bool operator==(const SharedResult& other) const { return state_ == other.state_; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<typename SharedResult::State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> state_;
};

} // namespace tessaline
