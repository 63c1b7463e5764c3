// SIGTERM, SIGHUP and SIGINT turned into a Qt signal on the main thread: the
// handler only writes the signal's number into a socket pair, which a socket
// notifier reads in the event loop. What arrives before anyone listens is
// kept: the first signal read stays known.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <optional>

namespace tessaline {

class SignalPipe : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM, SIGHUP and SIGINT. One per process.
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

    // SIGTERM and SIGHUP: a session or service manager ends the program.
    // SIGINT is someone at the terminal asking it to quit.
    static bool endsSession(int signalNumber);

    // Reads what has arrived so far without waiting (as the event loop
    // would) and answers the first signal ever read, if any.
    std::optional<int> poll();
    std::optional<int> first() const { return first_; }

    // Ends the process the way the signal's default action does, for a
    // signal that came before there was anything to quit.
    [[noreturn]] static void endAsSignalled(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<int> first_;
};

} // namespace tessaline
