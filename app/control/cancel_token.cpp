/*
 * Keeps the handlers of a cancellable task in one state shared by the copies of a token.
 * onCancel() files a handler under a fresh number, and the Registration it returns finds it again
 * by that number. Registrations hold the state weakly, so one may outlive the tokens and then has
 * nothing to remove.
 */
#include "control/cancel_token.h"

#include <utility>
#include <vector>

namespace tessaline {

struct CancelTokenState {
    bool cancelled = false;
    // Starts at 1, so that 0 can mark a registration that holds nothing.
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers;
};

CancelToken::CancelToken() : state_(std::make_shared<CancelTokenState>()) {}

void CancelToken::cancel() const {
    if (state_->cancelled) return;
    // Set before the handlers run: a nested cancel() returns at once, and a handler added from
    // inside another runs immediately instead of joining the list.
    state_->cancelled = true;
    // A handler may drop registrations (its own or others'); run from a copy
    // and skip the ones removed meanwhile.
    auto pending = state_->handlers;
    for (auto& [id, handler] : pending) {
        // With handlers 1, 2 and 3, if 1 resets the registration of 2, the copy still has 2 but
        // the list does not, so 3 runs next.
        bool installed = false;
        for (const auto& entry : state_->handlers)
            installed = installed || entry.first == id;
        if (installed) handler();
    }
    state_->handlers.clear();
}

bool CancelToken::isCancelled() const {
    return state_->cancelled;
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> handler) const {
    if (state_->cancelled) {
        handler();
        return {};
    }
    const auto id = state_->nextId++;
    state_->handlers.emplace_back(id, std::move(handler));
    return Registration(state_, id);
}

CancelToken::Registration::Registration(std::weak_ptr<CancelTokenState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancelToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancelToken::Registration::~Registration() {
    reset();
}

void CancelToken::Registration::reset() {
    if (auto state = state_.lock()) {
        auto& handlers = state->handlers;
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if (it->first == id_) {
                handlers.erase(it);
                break;
            }
        }
    }
    state_.reset();
    id_ = 0;
}

} // namespace tessaline
