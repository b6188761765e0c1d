#pragma once
// SIGTERM, SIGINT and SIGHUP (a closed terminal) as an event of the main thread: the handler only
// writes to a pipe, and a notifier on the pipe's other end emits `received` from the event loop.
// SIGXFSZ is ignored meanwhile, so that a write past the file-size limit fails with EFBIG like
// any other failed write instead of ending the process. One at a time per process; destroying
// it puts back the handlers that were in place.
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
    struct sigaction previousHup_ {};
    struct sigaction previousFileSize_ {};
};

}  // namespace zr::app
