/*
 * Pins down how CancelToken behaves: copies share one state, handlers run in the order they were
 * added, and a handler runs only while the registration returned by onCancel is held.
 */
#include "control/cancel_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

TEST(CancelToken, HandlersRunOnceInOrderAndCopiesShareTheState) {
    CancelToken token;
    const CancelToken copy = token;
    std::vector<std::string> calls;
    auto first = token.onCancel([&] { calls.push_back("first"); });
    auto second = copy.onCancel([&] { calls.push_back("second"); });
    EXPECT_FALSE(copy.isCancelled());
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(CancelToken, RemovedHandlersDoNotRun) {
    CancelToken token;
    int calls = 0;
    {
        auto dropped = token.onCancel([&] { ++calls; });
    }
    auto reset = token.onCancel([&] { ++calls; });
    reset.reset();
    // Declared before remover so that the lambda can capture it by reference while it is still
    // empty. It is filled afterwards, which makes remover the earlier handler.
    CancelToken::Registration later;
    // A handler that removes one added after it.
    auto remover = token.onCancel([&] { later.reset(); });
    // Adds 100 where the handlers above add 1, so a wrong count tells which one ran.
    later = token.onCancel([&] { calls += 100; });
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(CancelToken, AHandlerAddedAfterCancellingRunsAtOnce) {
    CancelToken token;
    token.cancel();
    int calls = 0;
    auto registration = token.onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    token.cancel();
    EXPECT_EQ(calls, 1);
}

TEST(CancelToken, ARegistrationMayOutliveItsToken) {
    CancelToken::Registration registration;
    {
        CancelToken token;
        registration = token.onCancel([] {});
    }
    registration.reset();
    SUCCEED();
}

} // namespace
} // namespace tessaline
