// Waiting for a coroutine from a test: QCoro::waitFor runs a nested event
// loop but never returns when the coroutine throws, so the exception is
// caught inside and rethrown here.
#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace tessaline::testing {

namespace detail {

template <class T> QCoro::Task<std::optional<T>> caught(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

} // namespace detail

template <class T> T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::caught(std::move(task), &error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace tessaline::testing
