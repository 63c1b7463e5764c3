// Waiting for a coroutine from a test: QCoro::waitFor runs a nested event
// loop but never returns when the coroutine throws, so the exception is
// caught inside and rethrown here.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>
#include <functional>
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

inline void await(QCoro::Task<void>&& task) {
    await([](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

// Runs the event loop until the condition holds; false after `seconds`
// (generous: the machine may be busy).
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 60) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace tessaline::testing
