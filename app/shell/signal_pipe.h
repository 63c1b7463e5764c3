// SIGTERM and SIGINT turned into a Qt signal on the main thread: the handler
// only writes the signal's number into a socket pair, which a socket notifier
// reads in the event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tessaline {

class SignalPipe : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM and SIGINT. One per process.
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

signals:
    void received(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tessaline
