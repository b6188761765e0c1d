/*
 * Passes each caught signal as one byte through a pipe that the event loop watches. The
 * constructor publishes the write end before it installs the handlers; the destructor restores the
 * handlers first, then withdraws that end and closes the pipe.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

namespace zr::app {
namespace {

// Global because a signal handler receives no object; -1 means there is no pipe to write to.
std::atomic<int> writeEnd{-1};

extern "C" void writeSignalToPipe(int signalNumber) {
    // write() can change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a signal that has not been read: nothing is lost.
        [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // On failure the descriptors stay at -1, which tells the destructor that no handler was
    // replaced.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGHUP, &action, &previousHup_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previousFileSize_);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[0] < 0) return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGHUP, &previousHup_, nullptr);
    ::sigaction(SIGXFSZ, &previousFileSize_, nullptr);
    writeEnd.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t n;
    // The pipe does not block, so an empty one ends the loop with an error. After EINTR n is -1:
    // the inner loop does nothing and the read is repeated.
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_TerminationSignals.cpp"
