#pragma once
// Starting this program again once the running process has ended: a detached shell polls
// whether our process still exists and, as soon as it does not, executes the program; when the
// process is still there after the last poll (the quit was refused), it ends without starting
// anything. The path and the process id reach the script as $0 and $1, never inside its text.
#include <QString>

#include <cstdint>
#include <functional>

namespace zr::app {

struct RelaunchWatch {
    QString executable;
    std::int64_t processId = 0;
    int polls = 150;
    // Seconds between polls, as the shell's sleep reads it.
    QString interval = QStringLiteral("0.2");

    // The shell script for these polls.
    QString script() const;
    // Starts the detached shell with null streams; false when it could not be started.
    bool start(qint64* shellId = nullptr) const;
};

// The settings' "restart": the watch on this process and this executable, then `requestQuit`,
// the ordinary quit with its questions.
void relaunchApplication(const std::function<void()>& requestQuit);

}  // namespace zr::app
