// Coroutines on the main thread taking turns, first come first served: each
// awaits its turn, does its work and ends the turn by dropping the Turn it
// got. A waiter whose turn comes resumes from the event loop, never from
// inside the destructor of the Turn before it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace tessaline {

class TurnQueue {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    // The right to go on; ends when destroyed (or moved from and destroyed).
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
        Turn& operator=(Turn&& other) noexcept {
            if (this != &other) {
                end();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { end(); }

        // Hands the turn to the next waiter, or frees the queue.
        void end() {
            if (!state_) return;
            auto state = std::move(state_);
            state_.reset();
            if (state->waiting.empty()) {
                state->busy = false;
                return;
            }
            auto next = state->waiting.front();
            state->waiting.pop_front();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
        }

    private:
        std::shared_ptr<State> state_;
    };

    TurnQueue() : state_(std::make_shared<State>()) {}
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Someone holds the turn.
    bool busy() const { return state_->busy; }

    // Awaiting it gives the Turn once every earlier one has ended.
    auto next() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept {
                if (state->busy) return false;
                state->busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
            // A waiter resumed by end() inherits the busy queue.
            Turn await_resume() const { return Turn(state); }
        };
        return Awaiter{state_};
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace tessaline
