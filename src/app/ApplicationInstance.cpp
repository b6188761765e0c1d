#include "app/ApplicationInstance.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "app/TerminationSignals.h"
#include "feedback/FeedbackCenter.h"
#include "host/files/ApplicationInstance.h"
#include "platform/TerminationCleanup.h"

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
    TerminationSignals termination;
    desktop::QtClock clock;
    NoWindow window;
    ApplicationInstance instance(window, clock, instanceSocketFile(), host::applicationPidFile());
    QObject::connect(&termination, &TerminationSignals::received, &instance, [&instance] {
        // A second signal while the steps run ends the process at once.
        platform::installTerminationCleanup();
        instance.quit();
    });
    int code = 0;
    // Services start from the running event loop.
    QMetaObject::invokeMethod(
        &instance,
        [&instance, &code, initial = toQt(words)] {
            if (std::string failure = instance.start(initial); !failure.empty()) {
                printLine("ERROR " + failure);
                code = 1;
                instance.quit();
                return;
            }
            // No workspace yet: the centre counts no activity and attaches no photo until one
            // is handed to it, but queued feedback goes out from now on.
            feedback::FeedbackCenter::shared().attach({}, {});
        },
        Qt::QueuedConnection);
    const int loop = application.exec();
    return code != 0 ? code : loop;
}

}  // namespace zr::app
