// Downloading and verifying a 200 MB update package from the loopback service, against a plain
// QNetworkAccessManager download of the same file to disk in the same run. Budget: at most 1.5
// times the plain download, and the process grows by less than 64 MiB meanwhile (the package
// streams to disk and is hashed on the way; it is never held in memory).
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "updates/FeedUpdater.h"
#include "updates/TestSigningKey.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zr;

// Decimal megabytes, 200,000,000 bytes. Both benchmarks use the same figure for their throughput,
// and the feed announces it as the package length.
constexpr std::uint64_t packageBytes = 200ull * 1000 * 1000;

// Filled once by prepare, read by both benchmarks and torn down at the end of main. The server
// sits behind a pointer so that it can start late and be stopped before the folder is deleted.
struct Setup {
    fs::path folder;
    fs::path package;
    std::string signature;
    std::string publicKey;
    std::unique_ptr<test::LoopbackHttpServer> server;
};
Setup setup;
// Infinity stands for "no pass has succeeded yet". The first good time replaces it through
// std::min, and main tests for it before printing a ratio.
double bestPlain = std::numeric_limits<double>::infinity();
double bestUpdate = std::numeric_limits<double>::infinity();
long long largestGrowthKiB = 0;

// Reads one number from the Linux process status, in KiB. The colon in the prefix makes the whole
// field name match, and stoll skips the padding and stops before the unit. Without the file or the
// field the result is 0.
long long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
    return 0;
}

// Starts a new peak of the resident set from what is resident now.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Builds the package, signs it and starts the server. The order matters: the signature needs the
// finished hash, and the feed needs both the signature and the server's address.
void prepare() {
    setup.folder = fs::temp_directory_path() / ("zr-bench-update-" + std::to_string(::getpid()));
    fs::create_directories(setup.folder);
    setup.package = setup.folder / "served.deb";
    {
        // The fixed seed gives the same package bytes in each run, so times from different runs
        // compare the same content.
        std::mt19937_64 generator(42);
        std::vector<std::uint64_t> block(1 << 17);
        std::ofstream out(setup.package, std::ios::binary);
        updates::Sha256Stream hash;
        // Each block is 131,072 words of 8 bytes, or 1,048,576 bytes. After 190 full blocks
        // 770,560 bytes remain, and std::min cuts the last write and the last hash step to that
        // size. The stream closes with this scope, so the file is complete before the server
        // exists.
        for (std::uint64_t written = 0; written < packageBytes;) {
            for (auto& word : block) word = generator();
            const auto size = std::min<std::uint64_t>(block.size() * sizeof(std::uint64_t), packageBytes - written);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(size));
            hash.add(block.data(), size);
            written += size;
        }
        const test::TestSigningKey key;
        // The version and the media type signed here also appear in the feed text below. Change
        // them in both places together.
        setup.signature = key.sign({"200", "application/vnd.debian.binary-package", hash.finish()});
        setup.publicKey = key.publicKey();
    }
    setup.server = std::make_unique<test::LoopbackHttpServer>();
    const std::string feed =
        R"(<?xml version="1.0"?><rss version="2.0" xmlns:zr="https://zorvika.net/xmlns/update-feed"><channel><item>)"
        "<zr:version>200</zr:version><zr:shortVersionString>2.0</zr:shortVersionString><enclosure url=\"" +
        setup.server->baseUrl() + "/package\" length=\"" + std::to_string(packageBytes) +
        "\" type=\"application/vnd.debian.binary-package\"/><zr:signature>" + setup.signature +
        "</zr:signature></item></channel></rss>";
    // The responder keeps its own copies of the feed and the path, so it doesn't read the shared
    // setup while answering. Any path other than the feed's gets the package.
    const fs::path package = setup.package;
    setup.server->setResponder([feed, package](const test::HttpRequestRecord& request) {
        if (request.path == "/appcast.xml") return test::ScriptedAnswer::text(200, feed, "application/rss+xml");
        return test::ScriptedAnswer::file(package);
    });
}

void plainDownload(benchmark::State& state) {
    QNetworkAccessManager network;
    const fs::path target = setup.folder / "plain.deb";
    for (auto _ : state) {
        // Opening the file happens before the clock starts, while writing and closing it fall
        // inside the measured time.
        QFile file(QString::fromStdString(target.string()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return state.SkipWithError("cannot write");
        const auto start = Clock::now();
        QNetworkReply* reply =
            network.get(QNetworkRequest(QUrl(QString::fromStdString(setup.server->baseUrl() + "/package"))));
        // Streamed as the framework streams: a bounded read buffer, written out as it arrives.
        reply->setReadBufferSize(1 << 20);
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        // Connecting after get() is in time, because the reply's signals arrive through the event
        // loop, which first runs in exec().
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Picks up whatever is still buffered when the reply finishes.
        file.write(reply->readAll());
        file.close();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The results of the writes aren't checked one by one, so a short write shows up here as a
        // wrong file size. That needs the file to be closed first.
        const bool whole = reply->error() == QNetworkReply::NoError && fs::file_size(target) == packageBytes;
        reply->deleteLater();
        if (!whole) return state.SkipWithError("the plain download failed");
        state.SetIterationTime(seconds);
        bestPlain = std::min(bestPlain, seconds);
        fs::remove(target);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packageBytes));
}

// Answers as a person who installs at once, and notes when the package is ready.
class InstallingDriver final : public updates::UpdateUserDriver, public updates::UpdateDelegate {
public:
    // Both callbacks must be set before a check starts, since calling an empty std::function
    // throws.
    std::function<void()> ready;
    std::function<void(QString)> failed;

    void showUpdatePermissionRequest(std::function<void(bool, bool)> reply) override { reply(true, false); }
    void showUserInitiatedUpdateCheck(updates::UpdateAction) override {}
    void showUpdateFound(const updates::UpdateItem&, updates::UpdateState, updates::UpdateReply reply) override {
        reply(updates::UpdateChoice::install);
    }
    void showUpdateReleaseNotes(const QByteArray&) override {}
    void showUpdateReleaseNotesFailed(const updates::UpdateError&) override {}
    // The feed always offers an update, so finding none ends the pass as a failure, just like an
    // updater error.
    void showUpdateNotFound(const updates::UpdateError& error, updates::UpdateAction) override {
        failed(error.description());
    }
    void showUpdaterError(const updates::UpdateError& error, updates::UpdateAction) override {
        failed(error.description());
    }
    void showDownloadInitiated(updates::UpdateAction) override {}
    void showDownloadExpectedLength(std::uint64_t) override {}
    void showDownloadReceivedData(std::uint64_t) override {}
    void showExtractionStarted() override {}
    void showExtractionProgress(double) override {}
    void showReadyToInstallAndRelaunch(updates::UpdateReply reply) override {
        // Quitting only marks the loop to return. The dismissal below still runs before exec()
        // hands back control, so the updater has its answer before the pass ends.
        ready();
        reply(updates::UpdateChoice::dismiss);
    }
    void showInstallingUpdate(bool, updates::UpdateAction) override {}
    void showUpdateInstalledAndRelaunched(bool, updates::UpdateAction) override {}
    void showUpdateInFocus() override {}
    void dismissUpdateInstallation() override {}

    std::optional<QUrl> feedAddress() override { return std::nullopt; }
    void didNotFindUpdate(const updates::UpdateError&) override {}
    void userDidMakeChoice(updates::UpdateChoice, const updates::UpdateItem&, updates::UpdateState) override {}
    void willDownloadUpdate(const updates::UpdateItem&, const QUrl&) override {}
    void didDownloadUpdate(const updates::UpdateItem&) override {}
    void failedToDownloadUpdate(const updates::UpdateItem&, const updates::UpdateError&) override {}
    bool willInstallUpdateOnQuit(const updates::UpdateItem&, updates::UpdateAction) override { return false; }
};

// Declines each request, so the benchmark opens nothing on the desktop. The callback may be empty
// and is tested first.
class NoOpener final : public desktop::DesktopOpener {
public:
    void open(const QUrl&, Answer answered) override {
        if (answered) answered(false);
    }
};

void updateDownload(benchmark::State& state) {
    const fs::path downloads = setup.folder / "Updates";
    platform::UserDefaults defaults(setup.folder / "defaults.json");
    NoOpener opener;
    InstallingDriver driver;
    updates::FeedUpdaterSettings settings{QUrl(QString::fromStdString(setup.server->baseUrl() + "/appcast.xml")),
                                          setup.publicKey, "100", downloads, updates::SystemFacts::current()};
    // The driver is passed twice, once as user interface and once as delegate. The updater is
    // declared last so that it is destroyed before the objects it was given.
    updates::FeedUpdater updater(settings, driver, driver, opener, defaults);
    updater.start();
    for (auto _ : state) {
        // Removes the previous pass's download, so that each pass has to fetch the package again.
        // This is outside the measured time.
        fs::remove_all(downloads);
        QEventLoop loop;
        QString failure;
        // These callbacks refer to the loop and the failure text of this pass only, so they are
        // set anew each time.
        driver.ready = [&] { loop.quit(); };
        driver.failed = [&](QString why) {
            failure = why;
            loop.quit();
        };
        // The resident size is read before the peak is reset, and both come before the check. With
        // 80,000 KiB here and a later peak of 96,384 KiB, the growth is 16,384 KiB, or 16 MiB. It
        // covers the whole process, not just the updater.
        const long long residentBefore = statusKiB("VmRSS");
        resetPeakResident();
        const auto start = Clock::now();
        updater.checkForUpdates();
        loop.exec();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        largestGrowthKiB = std::max(largestGrowthKiB, statusKiB("VmHWM") - residentBefore);
        if (!failure.isEmpty()) return state.SkipWithError(failure.toStdString().c_str());
        state.SetIterationTime(seconds);
        bestUpdate = std::min(bestUpdate, seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packageBytes));
    // Reports the worst pass, not the last or the average.
    state.counters["growth_MiB"] = static_cast<double>(largestGrowthKiB) / 1024;
}

// Manual time makes the library use the seconds set in each pass, leaving out the preparation
// around them.
BENCHMARK(plainDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(updateDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int cores = zr::bench::runBenchmarks(argc, argv, prepare);
    if (cores < 0) return 1;
    // Both times must be finite, so a benchmark that was filtered out or failed in its first pass
    // prints no ratio. Best times of 300 ms and 250 ms give 1.20. The budgets are only printed and
    // don't affect the exit code.
    if (bestPlain < std::numeric_limits<double>::infinity() && bestUpdate < std::numeric_limits<double>::infinity()) {
        std::printf("update download and check: %.0f ms, plain download: %.0f ms, ratio %.2f (budget 1.50)\n",
                    bestUpdate * 1000, bestPlain * 1000, bestUpdate / bestPlain);
        std::printf("growth while downloading: %.1f MiB (budget below 64)\n",
                    static_cast<double>(largestGrowthKiB) / 1024);
    }
    // The server goes first because it serves a file from the folder removed next. The error code
    // overload keeps a failed cleanup from throwing.
    setup.server.reset();
    std::error_code ignored;
    fs::remove_all(setup.folder, ignored);
    return 0;
}
