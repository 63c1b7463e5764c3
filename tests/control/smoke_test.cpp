#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

// The event loop and QCoro are wired up: a coroutine that waits on a timer finishes.
TEST(ControlSetup, CoroutineResumesOnTheEventLoop) {
    auto task = []() -> QCoro::Task<int> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        co_return 7;
    }();
    EXPECT_EQ(QCoro::waitFor(task), 7);
}
