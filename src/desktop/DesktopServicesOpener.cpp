#include "desktop/DesktopServicesOpener.h"

#include <QGuiApplication>
#include <QProcess>

#include "platform/SystemLog.h"

namespace zr::desktop {
namespace {

// xdg-open hands the address over and ends at once with most handlers; the main thread waits
// this long at most.
constexpr std::chrono::milliseconds openerPatience{3000};

}  // namespace

bool DesktopServicesOpener::open(const QUrl& address) {
    // Without a GUI application (the command line, tests) nothing goes to the desktop.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return runOpenCommand(QStringLiteral("xdg-open"), address.toString(QUrl::FullyEncoded), openerPatience);
}

bool runOpenCommand(const QString& program, const QString& address, std::chrono::milliseconds patience) {
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({address});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        platform::systemLog("opener: " + program.toStdString() + " could not be started");
        delete process;
        return false;
    }
    if (!process->waitForFinished(static_cast<int>(patience.count()))) {
        // Left to run on its own; it goes once it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool taken = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!taken)
        platform::systemLog("opener: " + program.toStdString() + " did not take the address (status " +
                            std::to_string(process->exitCode()) + ")");
    delete process;
    return taken;
}

}  // namespace zr::desktop
