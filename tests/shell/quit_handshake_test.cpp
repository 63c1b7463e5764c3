#include "shell/quit_handshake.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using Reply = AppModel::TerminateReply;

struct Handshake {
    std::vector<Reply> replies;
    int asked = 0;
    int finished = 0;
    QuitHandshake quit{[this] { return replies.at(std::size_t(asked++)); }, [this] { ++finished; }};
};

TEST(QuitHandshake, EachReplyOfTheModel) {
    struct Case {
        Reply reply;
        int finished;
        bool waiting;
    };
    for (const Case& c : {Case{Reply::terminateNow, 1, false}, Case{Reply::terminateCancel, 0, false},
                          Case{Reply::terminateLater, 0, true}}) {
        Handshake h;
        h.replies = {c.reply};
        h.quit.request();
        EXPECT_EQ(h.finished, c.finished);
        EXPECT_EQ(h.quit.waiting(), c.waiting);
    }
}

TEST(QuitHandshake, LaterWaitsForTheGoAheadAndIgnoresFurtherRequests) {
    Handshake h;
    h.replies = {Reply::terminateLater, Reply::terminateNow};
    h.quit.request();
    h.quit.request(); // a second SIGTERM while the agent is being unloaded
    EXPECT_EQ(h.asked, 1);
    EXPECT_EQ(h.finished, 0);
    h.quit.proceed();
    EXPECT_EQ(h.finished, 1);
    h.quit.proceed();
    h.quit.request();
    EXPECT_EQ(h.finished, 1) << "the application ends once";
    EXPECT_EQ(h.asked, 1);
}

// The model calls off a quit it asked to wait for (the bot could not be
// switched off): nothing ends, and the next request is asked anew; also when
// the refusal comes while the model still answers.
TEST(QuitHandshake, ARefusedWaitEndsNothingAndLeavesRoomForTheNextRequest) {
    Handshake h;
    h.replies = {Reply::terminateLater, Reply::terminateLater, Reply::terminateNow};
    h.quit.request();
    ASSERT_TRUE(h.quit.waiting());
    h.quit.refuse();
    EXPECT_FALSE(h.quit.waiting());
    EXPECT_EQ(h.finished, 0);
    Handshake* self = &h;
    QuitHandshake inside{[self, &inside] {
                             inside.refuse();
                             return self->replies.at(std::size_t(self->asked++));
                         },
                         [self] { ++self->finished; }};
    inside.request();
    EXPECT_FALSE(inside.waiting()) << "refused while answering";
    inside.request();
    EXPECT_EQ(h.asked, 3);
    EXPECT_EQ(h.finished, 1);
}

TEST(QuitHandshake, CancelLeavesRoomForTheNextRequest) {
    Handshake h;
    h.replies = {Reply::terminateCancel, Reply::terminateNow};
    h.quit.request();
    h.quit.request();
    EXPECT_EQ(h.asked, 2);
    EXPECT_EQ(h.finished, 1);
}

TEST(QuitHandshake, AtOnceEndsAWaitAndAsksAgainAfterAnOpenQuestion) {
    // Waiting for the go-ahead (the agent is being unloaded): ends now.
    Handshake waiting;
    waiting.replies = {Reply::terminateLater};
    waiting.quit.request();
    waiting.quit.requestAtOnce();
    EXPECT_EQ(waiting.finished, 1);
    EXPECT_EQ(waiting.asked, 1);
    waiting.quit.proceed();
    EXPECT_EQ(waiting.finished, 1);

    // A question open (the stop dialog) when the session ends: its answer,
    // cancel, is followed by a second asking, which the model answers at once.
    int finished = 0;
    int asked = 0;
    QuitHandshake* quit = nullptr;
    QuitHandshake asking([&] {
        if (++asked == 1) {
            quit->requestAtOnce(); // arrives while the dialog is open
            return Reply::terminateCancel;
        }
        return Reply::terminateNow;
    }, [&] { ++finished; });
    quit = &asking;
    asking.request();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(finished, 1);

    // Nothing pending: an ordinary request.
    Handshake idle;
    idle.replies = {Reply::terminateNow};
    idle.quit.requestAtOnce();
    EXPECT_EQ(idle.finished, 1);
}

TEST(QuitHandshake, GoAheadDuringTheAnswerIsNotLost) {
    Handshake h;
    QuitHandshake* quit = nullptr;
    int finished = 0;
    QuitHandshake early([&] {
        quit->proceed(); // the stop ended before the answer was returned
        return Reply::terminateLater;
    }, [&] { ++finished; });
    quit = &early;
    early.request();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(early.waiting());
}

} // namespace
} // namespace tessaline
