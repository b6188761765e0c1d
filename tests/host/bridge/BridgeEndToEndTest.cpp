// The real executable as the application, with a home of its own: its bridge answers on the
// product's port and renders one job. Skipped while another program holds the port.
#include <signal.h>

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "BridgeFakes.h"
#include "TmpFolder.h"
#include "support/RunningApplication.h"
#include "support/TempHome.h"

namespace zr::host::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path executable = ZR_APP_EXECUTABLE;
constexpr quint16 productPort = 47463;

// The probe socket listens only for the length of this call: its destructor closes it on return,
// so a free port is free again when the application starts. The test asks twice, before the launch
// to decide on skipping and after the exit to see that the port was given back.
bool portIsFree() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, productPort);
}

TEST(BridgeEndToEnd, TheApplicationAnswersOnItsPortAndRendersAJob) {
    if (!portIsFree()) GTEST_SKIP() << "another program holds port " << productPort;
    zr::test::TempHome home;
    test::TmpFolder tmp;
    const fs::path photo = tmp / "photo.jpg";
    fs::copy_file(zr::test::fixturePath("loading/jpeg_srgb.jpg"), photo);

    const pid_t child = zr::test::spawnProgram(executable, {}, tmp.path(), "application");
    ASSERT_GT(child, 0);
    // Covers the ways out of the test that skip its last lines, such as a failed ASSERT, which
    // returns at once. It is declared after the folders, so it is destroyed before them and the
    // child is stopped while they still exist. SIGKILL comes only when SIGTERM has not ended the
    // child in time.
    struct Ending {
        pid_t child;
        ~Ending() {
            ::kill(child, SIGTERM);
            if (!zr::test::waitForExit(child)) {
                ::kill(child, SIGKILL);
                zr::test::waitForExit(child);
            }
        }
    } ending{child};

    QNetworkAccessManager manager;
    const QString base = "http://127.0.0.1:" + QString::number(productPort);
    test::Answer status;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The process needs a while to open its port. A refused connection carries no HTTP status, so
    // the answer's status is 0 and the loop tries again after 50 ms, for at most 60 s.
    while (status.status != 200 && std::chrono::steady_clock::now() < deadline) {
        status = test::fetch(manager, "GET", base + "/v1/status");
        if (status.status != 200) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.object["app"], "Zorvika Davurod AI");
    EXPECT_EQ(status.object["canProcess"], true);

    const nlohmann::json job = {
        {"input", photo.string()}, {"output", (tmp / "photo.tif").string()}, {"preset", "auto"}};
    const test::Answer submitted = test::fetch(manager, "POST", base + "/v1/jobs", {{"x-zorvika-bridge", "1"}},
                                               QByteArray::fromStdString(job.dump()));
    ASSERT_EQ(submitted.status, 200) << submitted.object.dump();
    const QString id = QString::fromStdString(submitted.object["id"]);
    test::Answer state;
    const auto renderDeadline = std::chrono::steady_clock::now() + 240s;
    // A failed job ends the loop as well, so its message is reported at once instead of after the
    // full 240 s.
    do {
        std::this_thread::sleep_for(100ms);
        state = test::fetch(manager, "GET", base + "/v1/jobs/" + id);
    } while (state.object.value("status", "") != "done" && state.object.value("status", "") != "failed" &&
             std::chrono::steady_clock::now() < renderDeadline);
    EXPECT_EQ(state.object.value("status", ""), "done") << state.object.dump();
    EXPECT_EQ(state.object.value("progress", 0.0), 1.0);
    EXPECT_TRUE(fs::is_regular_file(tmp / "photo.tif"));

    ::kill(child, SIGTERM);
    // SIGTERM has to lead to an orderly exit with code 0, not merely to the end of the process.
    EXPECT_EQ(zr::test::waitForExit(child), 0);
    EXPECT_TRUE(portIsFree()) << "the bridge stopped with the application";
}

}  // namespace
}  // namespace zr::host::bridge
