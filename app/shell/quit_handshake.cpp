/*
 * Runs the quit decision as a small state machine whose flags say whether a question is open, a
 * go-ahead is awaited or all is over. ask_ may call back into this object before it returns, so
 * such calls are recorded in flags and settled by request() after the answer.
 */
#include "shell/quit_handshake.h"

#include <utility>

namespace tessaline {

QuitHandshake::QuitHandshake(Ask ask, std::function<void()> finish, QObject* parent)
    : QObject(parent), ask_(std::move(ask)), finish_(std::move(finish)) {}

void QuitHandshake::request() {
    if (asking_ || waiting_ || finished_) return;
    asking_ = true;
    const auto reply = ask_ ? ask_() : AppModel::TerminateReply::terminateNow;
    asking_ = false;
    switch (reply) {
    case AppModel::TerminateReply::terminateNow:
        finish();
        break;
    case AppModel::TerminateReply::terminateLater:
        // The go-ahead, or the refusal, may already have come while the
        // model answered.
        if (!finished_ && !std::exchange(refusedWhileAsking_, false)) waiting_ = true;
        break;
    case AppModel::TerminateReply::terminateCancel:
        break;
    }
    // Runs after asking_ is cleared and the answer applied, so the urgent request ends a wait just
    // begun or asks anew.
    if (std::exchange(askAgain_, false)) requestAtOnce();
}

void QuitHandshake::requestAtOnce() {
    if (finished_) return;
    if (asking_) {
        askAgain_ = true;
        return;
    }
    if (waiting_) {
        waiting_ = false;
        finish();
        return;
    }
    request();
}

void QuitHandshake::proceed() {
    if (finished_) return;
    waiting_ = false;
    finish();
}

void QuitHandshake::refuse() {
    if (finished_) return;
    if (asking_) refusedWhileAsking_ = true;
    waiting_ = false;
}

void QuitHandshake::finish() {
    if (finished_) return;
    // Set before the signal and callback, so a quit call made from either returns at once.
    finished_ = true;
    emit quitting();
    if (finish_) finish_();
}

} // namespace tessaline
