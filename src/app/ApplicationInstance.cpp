#include "app/ApplicationInstance.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/ApplicationBridge.h"
#include "app/ApplicationWorkspace.h"
#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "app/OpeningRouter.h"
#include "app/TerminationSignals.h"
#include "app/WorkspaceBridgeAdapter.h"
#include "feedback/FeedbackCenter.h"
#include "host/BridgeSessionJobs.h"
#include "host/EditSessionCenter.h"
#include "host/PluginInstallation.h"
#include "host/WorkspaceEditSessions.h"
#include "host/files/EditSessionFiles.h"
#include "host/files/ApplicationInstance.h"
#include "platform/TerminationCleanup.h"
#include "platform/UserDefaults.h"
#include "platform/work/WorkQueue.h"
#include "session/Runtime.h"

namespace zr::app {
namespace {

// Until the views come there is no window to show.
class NoWindow final : public desktop::Window {
public:
    void show() override {}
    void requestAttention() override {}
};

// How long a later start keeps trying to reach an instance that holds the lock but does not
// answer yet (it may be starting, or ending).
constexpr auto handoverDeadline = std::chrono::seconds(10);
constexpr auto handoverPatience = std::chrono::seconds(5);
constexpr auto handoverRetry = std::chrono::milliseconds(20);

void printLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

QStringList toQt(const std::vector<std::string>& words) {
    QStringList list;
    for (const std::string& word : words) list.push_back(QString::fromStdString(word));
    return list;
}

// The bridge serves the workspace, so it starts once that exists; it stops as the last step
// of the quit.
void startBridge(std::optional<ApplicationBridge>& bridge, workspace::WorkspaceModel& model, desktop::Clock& clock,
                 QuitSteps& quitSteps, std::weak_ptr<host::bridge::BridgeEditSessions> editSessions) {
    session::Runtime* runtime = session::Runtime::current();
    if (!runtime) return;
    bridge.emplace(*runtime, clock, std::make_shared<WorkspaceBridgeAdapter>(model));
    bridge->server().setEditSessions(std::move(editSessions));
    bridge->server().start();
    quitSteps.add("bridge", [&bridge] { bridge->server().stop(); });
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

std::string ApplicationInstance::start(const QStringList& arguments) {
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
    QCoreApplication::quit();
}

void ApplicationInstance::end() {
    if (ended_) return;
    ended_ = true;
    quitSteps_.run();
    // The file first: from here on the instance no longer counts as running.
    pidFile_.removeIfOwn();
    server_.close();
}

void ApplicationInstance::take(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        window_.show();
        return;
    }
    emit argumentsReceived(arguments);
}

int runApplication(const std::vector<std::string>& arguments) {
    std::vector<std::string> words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (!error) words = absoluteArguments(words, here);

    InstanceLock lock(instanceLockFile());
    const auto deadline = std::chrono::steady_clock::now() + handoverDeadline;
    while (!lock.held()) {
        switch (handOverArguments(instanceSocketFile(), words, handoverPatience)) {
            case HandoverResult::delivered:
                return 0;
            case HandoverResult::tooLong:
                printLine("ERROR the arguments are too long to hand to the running application");
                return 1;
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

    int argc = 1;
    std::string program = arguments.empty() ? std::string("zorvika-davurod") : arguments.front();
    char* argv[] = {program.data(), nullptr};
    QCoreApplication application(argc, argv);
    // The launch refresh of the host plug-ins runs here, off the main thread; the lane waits for
    // it when the application ends.
    work::WorkQueue pluginLane("net.zorvika.davurod.plugins", work::WorkQueue::Priority::utility);
    desktop::WorkQueueLane pluginWork(pluginLane);
    TerminationSignals termination;
    desktop::QtClock clock;
    NoWindow window;
    // Outlives the workspace, which reports the photographs that leave it.
    host::SystemRequesterApplications requesters;
    host::EditSessionCenter editSessions(clock, host::secondsSince1970, window, requesters);
    auto bridgeSessions = std::make_shared<host::BridgeSessionJobs>(editSessions, host::secondsSince1970);
    OpeningRouter router(editSessions, window);
    ApplicationInstance instance(window, clock, instanceSocketFile(), host::applicationPidFile());
    // Arguments wait in the router until the services are up.
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived, &instance,
                     [&router](const QStringList& arguments) { router.take(arguments); });
    // Goes before the application object and the clock it runs on.
    std::optional<ApplicationBridge> bridge;
    QObject::connect(&termination, &TerminationSignals::received, &instance, [&instance] {
        // A second signal while the steps run ends the process at once.
        platform::installTerminationCleanup();
        instance.quit();
    });
    int code = 0;
    // Ends before the event loop's application; the runtime of the process outlives both.
    std::unique_ptr<ApplicationWorkspace> workspace;
    // Goes before the workspace it looks at.
    std::shared_ptr<host::WorkspaceEditSessions> sessionWorkspace;
    // Services start from the running event loop.
    QMetaObject::invokeMethod(
        &instance,
        [&instance, &code, &workspace, &bridge, &clock, &pluginWork, &editSessions, &sessionWorkspace, &router,
         bridgeSessions, initial = toQt(words)] {
            if (std::string failure = instance.start(initial); !failure.empty()) {
                printLine("ERROR " + failure);
                code = 1;
                instance.quit();
                return;
            }
            // The bridge answers for the workspace, so it starts once the workspace exists.
            if (session::Runtime* runtime = session::Runtime::current())
                workspace = std::make_unique<ApplicationWorkspace>(*runtime, clock, &editSessions);
            if (workspace) {
                sessionWorkspace = std::make_shared<host::WorkspaceEditSessions>(workspace->model());
                editSessions.setWorkspace(sessionWorkspace);
                // The list as it stands when the application ends, whatever the timer wrote last.
                instance.quitSteps().add("archive", [model = QPointer<workspace::WorkspaceModel>(&workspace->model())] {
                    if (model) model->writeArchive();
                });
            }
            host::EditSessionCenter::removeStaleSessions();
            // Waiting requesters hear "cancelled" before the bridge stops answering.
            instance.quitSteps().add("edit sessions", [&editSessions] { editSessions.cancelAll(); });
            if (workspace) startBridge(bridge, workspace->model(), clock, instance.quitSteps(), bridgeSessions);
            // In the same turn as the PID file: once the file is there, the start's own URL has
            // been taken up.
            router.markReady();
            host::refreshInstalledPlugins(host::productPluginInstaller(), pluginWork);
            // Without a workspace the centre still sends queued feedback, but reports no photo.
            feedback::FeedbackCenterDesktop desktop;
            std::weak_ptr<feedback::FeedbackWorkspace> feedbackWorkspace;
            if (workspace) {
                feedbackWorkspace = workspace->feedbackWorkspace();
                desktop.input = workspace->model().inputActivity();
                workspace->model().setOnSaved([] { feedback::FeedbackCenter::shared().noteExport(); });
            }
            feedback::FeedbackCenter::shared().attach(std::move(feedbackWorkspace), std::move(desktop));
        },
        Qt::QueuedConnection);
    const int loop = application.exec();
    return code != 0 ? code : loop;
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_ApplicationInstance.cpp"
