// Runs the application's bridge on an ephemeral loopback port, with the program's engine and a
// small stand-in of the workspace, and the panel's bridge client under Node against it. Exits
// with Node's status.
//   panel_bridge_harness <node> <client test script> <bridge-client.js> <photograph>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <filesystem>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "host/bridge/BridgeServer.h"
#include "platform/work/WorkQueue.h"
#include "session/Runtime.h"
#include "settings/DavurodPreset.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace zr;

// Gives the bridge fixed answers: no user presets, the built-in ones, and default settings as the
// taste source. The batch calls do nothing because there is no window state to guard here.
class StandInWorkspace final : public host::bridge::BridgeWorkspace {
public:
    std::vector<settings::DavurodPreset> userPresets() const override { return {}; }
    std::vector<settings::DavurodPreset> builtInPresets() const override {
        return settings::DavurodPreset::makeBuiltIns();
    }
    std::string newPhotoPresetID() const override { return "auto"; }
    settings::DavurodSettings tasteSource() const override { return settings::DavurodSettings::defaults(); }
    void beginBatchWork() override {}
    void endBatchWork() override {}
};

}  // namespace

// Returns 2 for a wrong argument count or a missing temporary folder, 1 if the bridge cannot
// listen or Node fails to start or crashes, and Node's own exit code otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: panel_bridge_harness <node> <script> <bridge-client.js> <photograph>\n", stderr);
        return 2;
    }
    // Nothing the run writes reaches the user's own folders.
    test::TempHome home;
    // The bridge lets jobs work only inside the temporary folders it allows, /tmp among them.
    char pattern[] = "/tmp/zr-panel-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the folder's name may only be read
    // from it after this call.
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;
    const fs::path input = folder / "portrait.jpg";
    fs::copy_file(argv[4], input);

    // Starts as a failure, so every path that never reaches the finished handler reports 1.
    int code = 1;
    {
        // The application object comes first and is therefore destroyed last, after the Qt objects
        // that depend on it. The block ends before the folder is removed.
        QCoreApplication application(argc, argv);
        session::Runtime runtime;
        work::WorkQueue renderQueue(work::WorkQueue::bridgeLabel, work::WorkQueue::Priority::userInitiated);
        desktop::WorkQueueLane renderLane(renderQueue);
        desktop::QtClock clock;
        // The services refer to the runtime and the lane by reference and pointer. Those are
        // declared before the server and so outlive it.
        host::bridge::BridgeRenderServices services{
            .engine = [&runtime] { return runtime.engine(); },
            .looks = &runtime.looks(),
            .sessionOptions = [&runtime] { return runtime.sessionOptions(); },
            .gate = &runtime.memoryGate(),
            .storedTaste = [] { return settings::DavurodSettings::defaults(); },
            .lane = &renderLane,
            .hooks = {},
        };
        auto workspace = std::make_shared<StandInWorkspace>();
        // Port 0 lets the system pick a free port; server.port() gives the real one after start,
        // or 0 if listening failed.
        host::bridge::BridgeServer server(clock, services, 0);
        server.setWorkspace(workspace);
        server.start();
        if (server.port() == 0) {
            std::fputs("the bridge could not listen\n", stderr);
        } else {
            QProcess node;
            node.setProcessChannelMode(QProcess::ForwardedChannels);
            node.setProgram(argv[1]);
            node.setArguments({argv[2], argv[3], "--port", QString::number(server.port()), "--input",
                               QString::fromStdString(input.string())});
            // Both handlers are connected before the start so that no signal is missed. A process
            // that never started emits no finished signal, so the error handler must end the event
            // loop itself.
            QObject::connect(&node, &QProcess::finished, &application, [&](int exitCode, QProcess::ExitStatus status) {
                // The exit code means nothing after a crash, so a crash becomes 1.
                code = status == QProcess::NormalExit ? exitCode : 1;
                application.quit();
            });
            QObject::connect(&node, &QProcess::errorOccurred, &application, [&](QProcess::ProcessError error) {
                // Other errors, such as a crash, are left to the finished handler.
                if (error == QProcess::FailedToStart) application.quit();
            });
            node.start();
            application.exec();
            if (node.state() != QProcess::NotRunning) {
                node.kill();
                node.waitForFinished();
            }
        }
        server.stop();
    }
    std::error_code ignored;
    // The error_code overload does not throw, so a failed removal cannot change the result.
    fs::remove_all(folder, ignored);
    return code;
}
