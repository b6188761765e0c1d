/*
 * Replaces Qt's default message handler, so the copy to standard error has to be written here by
 * hand.
 */
#include "app/detail/QtMessageLog.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <string>

#include "platform/SystemLog.h"

namespace zr::app::detail {
namespace {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const std::string line = "Qt: " + message.toStdString();
    platform::systemLog(line);
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fputs((line + "\n").c_str(), stderr);
        // Qt ends the program after a fatal message, so the line must be out by then.
        std::fflush(stderr);
    }
}

}  // namespace

void routeQtMessagesToSystemLog() { qInstallMessageHandler(logQtMessage); }

}  // namespace zr::app::detail
