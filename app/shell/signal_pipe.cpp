/*
 * Carries signals from a handler into Qt code through a socket pair in file-wide state, since a
 * plain handler has no object to reach. The handler writes to end 0; drain reads end 1, called by
 * the notifier or by poll, keeps the first number and emits received for each byte.
 */
#include "shell/signal_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaline {

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int handled[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (pipeEnds[0] >= 0) (void)!::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {
    // Non-blocking, so the handler never stalls on a full buffer and drain's loop ends once
    // nothing is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handled) ::sigaction(signalNumber, &action, nullptr);
}

SignalPipe::~SignalPipe() {
    // The handlers go first, so that no later signal writes to a closed descriptor.
    for (const int signalNumber : handled) ::signal(signalNumber, SIG_DFL);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

bool SignalPipe::endsSession(int signalNumber) { return signalNumber == SIGTERM || signalNumber == SIGHUP; }

std::optional<int> SignalPipe::poll() {
    drain();
    return first_;
}

void SignalPipe::endAsSignalled(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    std::_Exit(128 + signalNumber); // a signal whose default is to go on
}

void SignalPipe::drain() {
    if (pipeEnds[1] < 0) return;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(pipeEnds[1], bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (!first_) first_ = bytes[i];
            emit received(bytes[i]);
        }
    }
}

} // namespace tessaline
