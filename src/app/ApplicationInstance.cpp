#include "app/ApplicationInstance.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/ApplicationEnvironment.h"
#include "app/ApplicationLaunch.h"
#include "app/ArgumentHandover.h"
#include "app/FirstPaintDiagnostic.h"
#include "app/InstanceLock.h"
#include "app/MainWindow.h"
#include "app/MessageBoxQuitQuestion.h"
#include "app/OpeningRouter.h"
#include "app/QtFileDialogs.h"
#include "app/QuitRequest.h"
#include "app/detail/QtMessageLog.h"
#include "app/TerminationSignals.h"
#include "desktop/DesktopServicesOpener.h"
#include "host/BridgeSessionJobs.h"
#include "host/EditSessionCenter.h"
#include "host/files/ApplicationInstance.h"
#include "host/files/EditSessionFiles.h"
#include "platform/TerminationCleanup.h"
#include "platform/UserDefaults.h"
#include "platform/work/WorkQueue.h"
#include "ui/design/ApplicationIcon.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/PaintThreads.h"
#include "ui/design/Theme.h"

namespace zr::app {
namespace {

// How long a later start keeps trying to reach an instance that holds the lock but does not
// answer yet (it may be starting, or ending).
constexpr auto handoverDeadline = std::chrono::seconds(10);
constexpr auto handoverPatience = std::chrono::seconds(5);
constexpr auto handoverRetry = std::chrono::milliseconds(20);

void printLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Whether Qt can reach a display (or was told to draw offscreen).
bool hasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

ApplicationInstance::ApplicationInstance(desktop::Window& window, desktop::Clock& clock,
                                         std::filesystem::path socketFile, std::filesystem::path pidFile,
                                         QObject* parent)
    : QObject(parent), window_(window), server_(clock), socketFile_(std::move(socketFile)),
      pidFile_(std::move(pidFile)) {
    connect(&server_, &InstanceServer::argumentsReceived, this, &ApplicationInstance::take);
}

ApplicationInstance::~ApplicationInstance() { end(); }

std::string ApplicationInstance::start(const std::vector<std::string>& arguments) {
    if (std::string failure = server_.listen(socketFile_); !failure.empty())
        return "cannot listen at " + socketFile_.string() + ": " + failure;
    try {
        pidFile_.writeOwnPID();
    } catch (const std::filesystem::filesystem_error& error) {
        server_.close();
        return std::string("cannot write the PID file: ") + error.what();
    }
    take(arguments);
    return {};
}

void ApplicationInstance::quit() {
    if (ended_) return;
    end();
    // exit, not quit: quit would first ask the windows to close, and the main window turns that
    // into a quit request of its own.
    QCoreApplication::exit(0);
}

void ApplicationInstance::end() {
    if (ended_) return;
    ended_ = true;
    quitSteps_.run();
    // The file first: from here on the instance no longer counts as running.
    pidFile_.removeIfOwn();
    server_.close();
    // A private folder made for a socket whose path was too long goes with it.
    removePrivateSocketFolder(socketFile_);
}

void ApplicationInstance::take(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    if (const auto token = takeActivationToken(words)) emit activationTokenReceived(QByteArray::fromStdString(*token));
    if (words.empty()) {
        window_.show();
        return;
    }
    emit argumentsReceived(words);
}

int runApplication(const std::vector<std::string>& arguments) {
    std::vector<std::string> words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (!error) words = absoluteArguments(words, here);

    InstanceLock lock(instanceLockFile());
    const auto deadline = std::chrono::steady_clock::now() + handoverDeadline;
    const HandoverLines handover = encodeHandover(withActivationToken(words, launcherActivationToken()));
    while (!lock.held()) {
        switch (handOverLines(instanceSocketFile(), handover.lines, handoverPatience)) {
            case HandoverResult::delivered:
                if (handover.leftOut == 0) return 0;
                // The window names them too.
                printLine(std::string(handover.leftOut < words.size() ? "WARNING " : "ERROR ") +
                          std::to_string(handover.leftOut) + " of " + std::to_string(words.size()) +
                          " arguments are too long to hand to the running application and were not opened");
                return handover.leftOut < words.size() ? 0 : 1;
            case HandoverResult::noInstance:
            case HandoverResult::notTaken:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            printLine("ERROR the running application does not answer");
            return 1;
        }
        std::this_thread::sleep_for(handoverRetry);
        // The holder may have ended meanwhile: then this start is the instance.
        lock.tryAgain();
    }
    // Qt would abort without a display; say why instead, before anything is announced.
    if (!hasDisplay()) {
        printLine("ERROR no display: set DISPLAY or WAYLAND_DISPLAY (or QT_QPA_PLATFORM=offscreen)");
        return 1;
    }

    detail::routeQtMessagesToSystemLog();
    int argc = 1;
    std::string program = arguments.empty() ? std::string("zorvika-davurod") : arguments.front();
    char* argv[] = {program.data(), nullptr};
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvika-davurod"));
    QApplication::setWindowIcon(ui::design::applicationIcon());
    ui::design::installInterfaceLanguage(platform::UserDefaults::standard());
    ui::design::applyTheme(application);
    ui::design::limitPaintingThreads();
    // The launch refresh of the host plug-ins runs here, off the main thread; the lane waits for
    // it when the application ends.
    work::WorkQueue pluginLane("net.zorvika.davurod.plugins", work::WorkQueue::Priority::utility);
    desktop::WorkQueueLane pluginWork(pluginLane);
    TerminationSignals termination;
    desktop::QtClock clock;
    // The ports: the window goes before everything that brings it forward.
    MainWindow window(platform::UserDefaults::standard());
    QtFileDialogs dialogs(&window);
    desktop::DesktopServicesOpener opener;
    // Outlives the workspace, which reports the photographs that leave it.
    host::SystemRequesterApplications requesters;
    host::EditSessionCenter editSessions(clock, host::secondsSince1970, window, requesters);
    auto bridgeSessions = std::make_shared<host::BridgeSessionJobs>(editSessions, host::secondsSince1970);
    OpeningRouter router(editSessions, window);
    std::function<void()> quitRequested;
    ApplicationEnvironment environment({clock, window, dialogs, opener, editSessions, bridgeSessions, router,
                                        pluginWork, [&quitRequested] { quitRequested(); }});
    // Start-up measurements only: off unless asked for in the environment.
    std::unique_ptr<FirstPaintDiagnostic> firstPaint;
    if (FirstPaintDiagnostic::wanted())
        firstPaint =
            std::make_unique<FirstPaintDiagnostic>(window, [&environment]() -> const workspace::WorkspaceModel* {
                return environment.workspace() ? &environment.workspace()->model() : nullptr;
            });
    // Goes before the environment: an instance that ends on its own runs the steps while the
    // services are still there.
    ApplicationInstance instance(window, clock, listeningSocketFile(), host::applicationPidFile());
    const auto quit = [&window, &instance] {
        // The frame is kept as the quit path starts, while the window is as the person left it.
        window.saveFrame();
        instance.quit();
    };
    MessageBoxQuitQuestion question(&window);
    QuitRequest quitRequest([&environment] { return environment.batchBusy(); }, question, window, quit);
    quitRequested = [&quitRequest] { quitRequest.request(); };
    window.setCloseHandler(quitRequested);
    // Arguments wait in the router until the services are up.
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived, &instance,
                     [&router](const std::vector<std::string>& arguments) { router.take(arguments); });
    QObject::connect(&instance, &ApplicationInstance::activationTokenReceived, &window,
                     [&window](const QByteArray& token) { window.setActivationToken(token); });
    QObject::connect(&termination, &TerminationSignals::received, &instance, [quit] {
        // A second signal while the steps run ends the process at once.
        platform::installTerminationCleanup();
        // Signals never ask: a running batch is cancelled by the quit steps.
        quit();
    });
    int code = 0;
    // Services start from the running event loop.
    QMetaObject::invokeMethod(
        &instance,
        [&instance, &code, &environment, &router, initial = words] {
            if (std::string failure = instance.start(initial); !failure.empty()) {
                printLine("ERROR " + failure);
                code = 1;
                instance.quit();
                return;
            }
            launch(environment, instance.quitSteps(), router);
        },
        Qt::QueuedConnection);
    const int loop = application.exec();
    return code != 0 ? code : loop;
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_ApplicationInstance.cpp"
