#pragma once
// SIGTERM and SIGINT as an event of the main thread: the handler only writes to a pipe, and a
// notifier on the pipe's other end emits `received` from the event loop. One at a time per
// process; destroying it puts back the handlers that were in place.
#include <QObject>

#include <signal.h>

class QSocketNotifier;

namespace zr::app {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

}  // namespace zr::app
