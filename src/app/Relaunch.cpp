/*
 * Leaves a detached shell waiting for this process to end, then asks for the quit that lets it
 * start the program again.
 */
#include "app/Relaunch.h"

#include <QCoreApplication>
#include <QProcess>

namespace zr::app {

// With the defaults, 150 polls 0.2 seconds apart wait about 30 seconds. Once `kill -0` fails, exec
// replaces the shell with the program, which also ends the loop.
QString RelaunchWatch::script() const {
    return QStringLiteral(
               "i=0; while [ $i -lt %1 ]; do kill -0 \"$1\" 2>/dev/null || exec \"$0\"; "
               "i=$((i+1)); sleep %2; done")
        .arg(polls)
        .arg(interval);
}

bool RelaunchWatch::start(qint64* shellId) const {
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    // After `-c` and the script, sh takes the next words as $0 and $1, so the order matters.
    shell.setArguments({QStringLiteral("-c"), script(), executable, QString::number(processId)});
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    return shell.startDetached(shellId);
}

void relaunchApplication(const std::function<void()>& requestQuit) {
    // A shell that cannot start only means no new instance: the quit goes on.
    RelaunchWatch{QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid()}.start();
    // Comes after the watch has started, since the process may not live long past it.
    if (requestQuit) requestQuit();
}

}  // namespace zr::app
