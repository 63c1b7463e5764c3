// Every way of quitting (the quit button, Ctrl+Q, the tray menu, closing the
// window that stands in for the tray, SIGINT, the session's end, the model
// once a pending quit is done) asks here. The model answers: quit now, do not
// quit, or later, once it lets the quit go ahead.
#pragma once

#include "model/app_model.h"

#include <QObject>

#include <functional>

namespace tessaline {

class QuitHandshake : public QObject {
    Q_OBJECT
public:
    using Ask = std::function<AppModel::TerminateReply()>;

    // `ask` answers a request (the model's terminateReply); `finish` ends the
    // application.
    QuitHandshake(Ask ask, std::function<void()> finish, QObject* parent = nullptr);

    // A request to quit. Ignored while one is being answered, while the
    // application waits for the go-ahead, and once it has finished.
    void request();
    // A request that cannot wait: the session ends, and the model, told so,
    // answers at once. A wait for the go-ahead ends now; a request being
    // answered (a question open) is asked again as soon as it is answered.
    void requestAtOnce();
    // The model's go-ahead for a quit it asked to wait for.
    void proceed();
    // The model's word that a quit it asked to wait for does not go ahead
    // (the bot could not be switched off): later requests are answered anew.
    void refuse();

    bool waiting() const { return waiting_; }
    bool finished() const { return finished_; }

signals:
    void quitting();

private:
    void finish();

    Ask ask_;
    std::function<void()> finish_;
    bool asking_ = false;
    bool askAgain_ = false;
    bool refusedWhileAsking_ = false;
    bool waiting_ = false;
    bool finished_ = false;
};

} // namespace tessaline
