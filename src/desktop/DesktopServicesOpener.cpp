#include "desktop/DesktopServicesOpener.h"

#include <QGuiApplication>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desktop/FreedesktopFileManager.h"
#include "platform/SystemLog.h"

namespace zr::desktop {
namespace {

// xdg-open hands the address over and ends at once with most handlers; one still running after
// this long has taken it.
constexpr std::chrono::milliseconds openerPatience{3000};

}  // namespace

void DesktopServicesOpener::open(const QUrl& address, Answer answered) {
    // Without a GUI application (the command line, tests) nothing goes to the desktop.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        if (answered) answered(false);
        return;
    }
    runOpenCommand(QStringLiteral("xdg-open"), address.toString(QUrl::FullyEncoded), openerPatience,
                   std::move(answered));
}

void runOpenCommand(const QString& program, const QString& address, std::chrono::milliseconds patience,
                    DesktopOpener::Answer answered) {
    // Whichever comes first, the program's end or the patience, answers; the other finds it taken.
    auto pending = std::make_shared<DesktopOpener::Answer>(std::move(answered));
    const auto answer = [pending](bool taken) {
        if (const DesktopOpener::Answer tell = std::exchange(*pending, nullptr)) tell(taken);
    };
    FreedesktopFileManager::startProgram(program, {address},
                                         [answer, name = program.toStdString()](std::optional<std::string> failure) {
                                             if (failure)
                                                 platform::systemLog("opener: " + name +
                                                                     " did not take the address: " + *failure);
                                             answer(!failure);
                                         });
    QTimer::singleShot(static_cast<int>(patience.count()), [answer] { answer(true); });
}

}  // namespace zr::desktop
