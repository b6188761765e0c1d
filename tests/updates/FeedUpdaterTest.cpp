// The update framework end to end: the manager drives it against the loopback service, with a
// key pair made for the test.
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "updates/FeedUpdater.h"
#include "updates/PackageDownload.h"
#include "updates/TestSigningKey.h"
#include "updates/UpdateRig.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::ScriptedAnswer;

// The type is part of what gets signed, so it has to equal the type written on the enclosure in
// itemXml; otherwise a good package fails its signature check.
constexpr const char* debianPackage = "application/vnd.debian.binary-package";

// The seed fixes the content, so every run serves the same bytes. Each generated number gives one
// byte, its lowest.
QByteArray randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// Replaces whatever the file held. The stream closes on return, so the bytes can be read or served
// straight afterwards.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

// A file that cannot be opened reads as empty, so a missing package shows up as a failed
// comparison with the real one.
QByteArray readBytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Passes every question on to the manager and notes the download's data notices, which the
// manager publishes only every 0.12 s.
class NotingDriver final : public UpdateUserDriver {
public:
    // Stands between the framework and the manager's driver and keeps only a reference to the
    // latter, which has to outlive it.
    explicit NotingDriver(UpdateUserDriver& inner) : inner_(inner) {}
    // Sizes of the single chunks, not running totals; they have to be added up to give the
    // package.
    std::vector<std::uint64_t> dataLengths;
    std::vector<std::uint64_t> expectedLengths;
    // In the order reported, with -1 for an error from outside the updater's own domain, so that
    // network errors need no exact code.
    std::vector<int> errorCodes;
    int installingShown = 0;

    // The reply is moved on untouched, so the manager's answer goes straight back to the
    // framework.
    void showUpdatePermissionRequest(std::function<void(bool, bool)> reply) override {
        inner_.showUpdatePermissionRequest(std::move(reply));
    }
    void showUserInitiatedUpdateCheck(UpdateAction cancel) override {
        inner_.showUserInitiatedUpdateCheck(std::move(cancel));
    }
    void showUpdateFound(const UpdateItem& item, UpdateState state, UpdateReply reply) override {
        inner_.showUpdateFound(item, state, std::move(reply));
    }
    void showUpdateReleaseNotes(const QByteArray& notes) override { inner_.showUpdateReleaseNotes(notes); }
    void showUpdateReleaseNotesFailed(const UpdateError& error) override { inner_.showUpdateReleaseNotesFailed(error); }
    void showUpdateNotFound(const UpdateError& error, UpdateAction acknowledgement) override {
        inner_.showUpdateNotFound(error, std::move(acknowledgement));
    }
    void showUpdaterError(const UpdateError& error, UpdateAction acknowledgement) override {
        // Noted before it is passed on, so the code is on record by the time the manager changes
        // its phase.
        errorCodes.push_back(error.domain() == UpdateError::Domain::updater ? error.code() : -1);
        inner_.showUpdaterError(error, std::move(acknowledgement));
    }
    void showDownloadInitiated(UpdateAction cancel) override { inner_.showDownloadInitiated(std::move(cancel)); }
    void showDownloadExpectedLength(std::uint64_t length) override {
        expectedLengths.push_back(length);
        inner_.showDownloadExpectedLength(length);
    }
    void showDownloadReceivedData(std::uint64_t length) override {
        // Every chunk is noted here, also those the manager leaves out between two published
        // notices.
        dataLengths.push_back(length);
        inner_.showDownloadReceivedData(length);
    }
    void showExtractionStarted() override { inner_.showExtractionStarted(); }
    void showExtractionProgress(double fraction) override { inner_.showExtractionProgress(fraction); }
    void showReadyToInstallAndRelaunch(UpdateReply reply) override {
        inner_.showReadyToInstallAndRelaunch(std::move(reply));
    }
    void showInstallingUpdate(bool terminated, UpdateAction retry) override {
        ++installingShown;
        inner_.showInstallingUpdate(terminated, std::move(retry));
    }
    void showUpdateInstalledAndRelaunched(bool relaunched, UpdateAction acknowledgement) override {
        inner_.showUpdateInstalledAndRelaunched(relaunched, std::move(acknowledgement));
    }
    void showUpdateInFocus() override { inner_.showUpdateInFocus(); }
    void dismissUpdateInstallation() override { inner_.dismissUpdateInstallation(); }

private:
    UpdateUserDriver& inner_;
};

// One feed item described by its departures from a valid release: a value left at its default is
// filled in from the rig's package by itemXml. The setters return the object itself, so a case can
// chain them on a temporary while it builds the list.
struct Release {
    std::string build;
    std::uint64_t length = 0;  // the package's when 0
    std::string signature;     // the package's when empty
    std::string extra;         // requirement elements
    bool withEnclosure = true;

    explicit Release(std::string buildText) : build(std::move(buildText)) {}
    Release& announcing(std::uint64_t bytes) {
        length = bytes;
        return *this;
    }
    Release& signedAs(std::string text) {
        signature = std::move(text);
        return *this;
    }
    // Raw XML that lands in the item as it is, after the link.
    Release& requiring(std::string elements) {
        extra = std::move(elements);
        return *this;
    }
    // Leaves out the signature along with the enclosure, so that only the link remains to act on.
    Release& informationOnly() {
        withEnclosure = false;
        return *this;
    }
};

// The manager on our framework (running build 100, automatic checks off unless a test turns
// them on), the loopback service with the feed and one package, and the download folder.
struct FrameworkRig : test::UpdateRig {
    LoopbackHttpServer server;
    test::TempDir downloads;
    test::TestSigningKey key;
    // 3145745 bytes, large enough to arrive in several chunks, which the end-to-end test counts
    // on.
    QByteArray package = randomBytes(3 * 1024 * 1024 + 17, 7);
    // Lies outside the download folder, so the counts taken there see only what the updater put in
    // it or a test planted.
    std::filesystem::path packageFile = folder.path() / "served.deb";
    std::vector<UpdatePhase> phases;
    // What a release's requirements are held against: a minimum of 99.0 is beyond 2.36, and
    // riscv64 is not x86_64.
    SystemFacts system{"2.36", "x86_64"};
    // Empty until start() has the framework made.
    std::unique_ptr<NotingDriver> noting;

    FrameworkRig() {
        writeBytes(packageFile, package);
        // Stored before start(), as the framework would otherwise run a check of its own alongside
        // the one the test asks for.
        defaults.setBool(FeedUpdater::automaticChecksKey, false);
    }

    std::string feedAddress() const { return server.baseUrl() + "/appcast.xml"; }

    // Builds an item that is valid unless the release says otherwise. A length of 0 and an empty
    // signature mean the package's own, so neither can be served as such.
    std::string itemXml(const Release& release) const {
        std::string xml = "<item><title>Release</title><zr:version>" + release.build +
                          "</zr:version><zr:shortVersionString>2.0</zr:shortVersionString>"
                          "<link>https://zorvika.example/releases/" +
                          release.build + "</link>" + release.extra;
        if (release.withEnclosure) {
            xml += "<enclosure url=\"" + server.baseUrl() + "/packages/" + release.build + ".deb\" length=\"" +
                   std::to_string(release.length ? release.length : package.size()) +
                   "\" type=\"application/vnd.debian.binary-package\"/>";
            // Signs the build, the type and the bytes in memory, not the file on disk. Changing
            // only the served file therefore leaves a signature that no longer fits it.
            xml += "<zr:signature>" +
                   (release.signature.empty() ? key.signRelease(release.build, debianPackage, package)
                                              : release.signature) +
                   "</zr:signature>";
        }
        return xml + "</item>";
    }

    // Serves the feed of these releases; every package address answers with the package file,
    // or with `packageAnswer` when given.
    void serve(const std::vector<Release>& releases, std::optional<ScriptedAnswer> packageAnswer = std::nullopt) {
        // The feed text is made here and now, so changes to the package or the key after this call
        // do not reach it.
        std::string feed =
            R"(<?xml version="1.0" encoding="utf-8"?><rss version="2.0" xmlns:zr="https://zorvika.net/xmlns/update-feed"><channel><title>Zorvika Davurod AI</title>)";
        for (const Release& release : releases) feed += itemXml(release);
        feed += "</channel></rss>";
        // The responder holds copies of the path, the feed and the answer, and so does not reach
        // back into the rig when a request comes.
        const auto file = packageFile;
        server.setResponder([feed, file, packageAnswer](const test::HttpRequestRecord& request) {
            if (request.path == "/appcast.xml") return ScriptedAnswer::text(200, feed, "application/rss+xml");
            // The build in the address is not looked at: every release is given the same bytes,
            // and only the signed data tells them apart.
            if (request.path.starts_with("/packages/"))
                return packageAnswer ? *packageAnswer
                                     : ScriptedAnswer::file(file, "application/vnd.debian.binary-package");
            return ScriptedAnswer::text(404, "missing");
        });
    }

    void start() {
        FeedUpdaterSettings settings{QUrl(QString::fromStdString(feedAddress())), key.publicKey(), "100",
                                     downloads.path(), system};
        // The framework talks to the noting driver, which passes on to the manager's; delegate
        // calls go to the manager directly.
        makeWith([this, settings](UpdateUserDriver& driver, UpdateDelegate& delegate) {
            noting = std::make_unique<NotingDriver>(driver);
            return std::make_unique<FeedUpdater>(settings, *noting, delegate, opener, defaults);
        });
        // Connected once the manager exists, so phases it went through while being made are not in
        // the list.
        QObject::connect(manager.get(), &UpdateManager::phaseChanged, [this] { phases.push_back(phase()); });
    }

    // Runs the event loop, moving the stepped clock on, until the condition holds.
    template <class Condition>
    bool runUntil(Condition condition) {
        // Each look at the condition moves the clock by 40 ms, so three looks cover the 0.12 s
        // between published notices. A long wait adds up: 375 looks make the 15 s after which an
        // installation counts as stalled.
        return test::processEventsUntil([&] {
            clock.advance(40ms);
            return condition();
        });
    }

    // The name the updater gives a finished package. While it arrives, the same name carries a
    // leading dot and ends in .part.
    std::filesystem::path storedPackage(const std::string& build = "200") const {
        return downloads.path() / ("zorvika-davurod-" + build + ".deb");
    }
    // What lies in the download folder, in bytes.
    std::uintmax_t downloadedBytes() const {
        // Unfinished files count as well, which is how tests see that a download is under way.
        std::uintmax_t total = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(downloads.path(), error))
            total += entry.is_regular_file(error) ? entry.file_size(error) : 0;
        return total;
    }
    std::size_t packageRequests() const {
        std::size_t count = 0;
        // The comparison adds 1 for a package address and 0 for the feed.
        for (const auto& request : server.requests()) count += request.path.starts_with("/packages/");
        return count;
    }
};

TEST(FeedUpdaterEndToEnd, FindsDownloadsVerifiesAndHandsOverTheRelease) {
    FrameworkRig rig;
    // Both are newer than the running build 100; the higher one has to be offered.
    rig.serve({Release("200"), Release("150")});
    // What an earlier release and a killed download left behind.
    writeBytes(rig.storedPackage("150"), "old");
    // Has the name of an unfinished download, for a build that is not in the feed, so nothing
    // would ever resume it.
    writeBytes(rig.downloads.path() / ".zorvika-davurod-180.deb.part", "cut");
    rig.start();
    rig.manager->checkForUpdates();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
    // The version text comes from the short version element, the number from the build and the
    // size from the enclosure.
    EXPECT_EQ(rig.manager->offer(), (UpdateOffer{"2.0", 200, static_cast<std::int64_t>(rig.package.size())}));

    rig.manager->install();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Installing>(rig.phase()); }));
    // The package, named as our own, handed to the desktop, with nothing left to retry.
    ASSERT_EQ(rig.opener.opened.size(), 1u);
    EXPECT_EQ(rig.opener.opened[0].toLocalFile().toStdString(), rig.storedPackage().string());
    EXPECT_EQ(readBytes(rig.storedPackage()), rig.package);
    // Once the package is handed over there is no download left to stop.
    EXPECT_FALSE(rig.manager->canCancel());
    // One entry means that both leftovers were cleared away and the new download left no partial
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.downloads.path()), {}), 1);

    // The data came in chunks adding up to the package, announced beforehand; what was published
    // was live and only grew; then the package was prepared.
    EXPECT_EQ(rig.noting->expectedLengths, std::vector<std::uint64_t>{static_cast<std::uint64_t>(rig.package.size())});
    // A single chunk would satisfy the sum below without showing that progress is reported along
    // the way.
    EXPECT_GE(rig.noting->dataLengths.size(), 2u);
    EXPECT_EQ(std::accumulate(rig.noting->dataLengths.begin(), rig.noting->dataLengths.end(), std::uint64_t{0}),
              static_cast<std::uint64_t>(rig.package.size()));
    std::vector<std::int64_t> received;
    bool prepared = false;
    // These are the phases the manager published, so there can be fewer of them than chunks.
    for (const UpdatePhase& seen : rig.phases) {
        if (auto* download = std::get_if<phase::Downloading>(&seen)) {
            EXPECT_TRUE(download->isLive);
            EXPECT_EQ(download->expected, static_cast<std::int64_t>(rig.package.size()));
            received.push_back(download->received);
        }
        prepared = prepared || is<phase::Preparing>(seen);
    }
    // An empty list counts as sorted, so without this the next check could succeed with no
    // progress published at all.
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_TRUE(prepared);

    // The installer has it: the stall message shows after 15 s, and the framework is free.
    rig.clock.advance(15s);
    EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Installing{true})));
}

TEST(FeedUpdaterEndToEnd, OffersABackgroundFindAndReusesAVerifiedPackage) {
    FrameworkRig rig;
    rig.serve({Release("200")});
    // Undoes the rig's setting before start(), because the check on start-up is the one under
    // test.
    rig.defaults.setBool(FeedUpdater::automaticChecksKey, true);
    // The right bytes under the right name, as an earlier download would have left them.
    writeBytes(rig.storedPackage(), rig.package);
    rig.start();
    // The start-up check finds the release already downloaded.
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Ready>(rig.phase()); }));
    rig.manager->install();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Installing>(rig.phase()); }));
    EXPECT_EQ(rig.opener.opened.size(), 1u);
    // The package on disk passed its checks, so the server was asked for the feed but never for
    // the package.
    EXPECT_EQ(rig.packageRequests(), 0u);
}

TEST(FeedUpdaterEndToEnd, FetchesAgainWhatLiesThereUnderTheNameButIsNotTheRelease) {
    FrameworkRig rig;
    rig.serve({Release("200")});
    QByteArray planted = rig.package;
    // Flips a single bit and keeps the length, so neither the name nor the size can give the file
    // away; only its content can.
    planted[1000] = static_cast<char>(planted[1000] ^ 1);
    writeBytes(rig.storedPackage(), planted);
    rig.start();
    rig.manager->checkForUpdates();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Ready>(rig.phase()); }));
    rig.manager->install();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Installing>(rig.phase()); }));
    // Exactly one download, and the next line shows that it replaced the planted file.
    EXPECT_EQ(rig.packageRequests(), 1u);
    EXPECT_EQ(readBytes(rig.storedPackage()), rig.package);
}

TEST(FeedUpdaterEndToEnd, RefusesAPackageThatFailsItsChecks) {
    const QString signatureText = QStringLiteral("Обновление не прошло проверку подписи — установка отменена");
    const QString downloadText = QStringLiteral("Не удалось скачать обновление. Проверьте интернет и повторите");
    struct Case {
        const char* name;
        std::function<void(FrameworkRig&)> arrange;
        QString message;
        // The framework's code, -1 for a network error; 0 for either 2001 or a network error (a
        // connection closed midway is now an error to Qt, now not: then the length tells).
        int code;
        // Set for answers that stall after 100000 bytes; the test then closes the connection
        // itself, at a point it knows.
        bool cutOnceBytesArrived = false;
    };
    // Code 3001 stands for a signature that can be read but does not fit, 3002 for text that is no
    // signature, and 2001 for a download that failed or had the wrong length. The person sees one
    // message for both signature codes and another for the download.
    const std::vector<Case> cases = {
        {"a corrupted file",
         [](FrameworkRig& rig) {
             // Signed before the damage is done, as in a real release whose file was damaged
             // later. One changed bit at byte 1572872 keeps the length right, so only the
             // signature check can notice.
             const std::string signature = rig.key.signRelease("200", debianPackage, rig.package);
             QByteArray corrupted = rig.package;
             corrupted[corrupted.size() / 2] = static_cast<char>(corrupted[corrupted.size() / 2] ^ 0x40);
             writeBytes(rig.packageFile, corrupted);
             rig.serve({Release("200").signedAs(signature)});
         },
         signatureText, 3001},
        {"signed by another key",
         [](FrameworkRig& rig) {
             // A genuine signature over the right build, type and bytes; only the key differs from
             // the one in the settings.
             test::TestSigningKey other;
             rig.serve({Release("200").signedAs(other.signRelease("200", debianPackage, rig.package))});
         },
         signatureText, 3001},
        {"an older release's package offered as a newer build",
         [](FrameworkRig& rig) {
             // The signature is real and the bytes are untouched, but it was made for build 150.
             // As the build is signed too, an old package cannot pass as a new one.
             rig.serve({Release("200").signedAs(rig.key.signRelease("150", debianPackage, rig.package))});
         },
         signatureText, 3001},
        {"signed as another package type",
         [](FrameworkRig& rig) {
             // Build and bytes are right here; the signed type alone differs from the enclosure's.
             rig.serve({Release("200").signedAs(rig.key.signRelease("200", "application/x-rpm", rig.package))});
         },
         signatureText, 3001},
        {"a signature that is not base64", [](FrameworkRig& rig) { rig.serve({Release("200").signedAs("%%%%")}); },
         signatureText, 3002},
        {"shorter than announced",
         [](FrameworkRig& rig) {
             // Announces 3145746 bytes for 3145745 served. The signature would fit, so the length
             // has to fail the download by itself.
             rig.serve({Release("200").announcing(static_cast<std::uint64_t>(rig.package.size()) + 1)});
         },
         downloadText, 2001},
        {"longer than announced",
         [](FrameworkRig& rig) {
             rig.serve({Release("200").announcing(static_cast<std::uint64_t>(rig.package.size()) - 1)});
         },
         downloadText, 2001},
        {"longer than announced, without a length",
         [](FrameworkRig& rig) {
             // With no length in the answer's headers, the excess of 100 bytes shows only by
             // counting what arrives.
             ScriptedAnswer unbounded = ScriptedAnswer::file(rig.packageFile);
             unbounded.omitContentLength = true;
             rig.serve({Release("200").announcing(static_cast<std::uint64_t>(rig.package.size()) - 100)}, unbounded);
         },
         downloadText, 2001},
        {"the connection closes midway",
         [](FrameworkRig& rig) {
             // The server announces the full length, sends 100000 bytes and then waits, so the
             // close below falls in the middle of the body.
             ScriptedAnswer cut = ScriptedAnswer::file(rig.packageFile);
             cut.stallAfterBodyBytes = 100000;
             rig.serve({Release("200")}, cut);
         },
         downloadText, 0, true},
        {"the connection closes midway, without a length",
         [](FrameworkRig& rig) {
             // Without a length, closing the connection is the regular end of an HTTP body. The
             // network layer may see nothing wrong, and only the announced size tells that bytes
             // are missing; hence one fixed code here.
             ScriptedAnswer cut = ScriptedAnswer::file(rig.packageFile);
             cut.omitContentLength = true;
             cut.stallAfterBodyBytes = 100000;
             rig.serve({Release("200")}, cut);
         },
         downloadText, 2001, true},
        {"missing on the server",
         [](FrameworkRig& rig) { rig.serve({Release("200")}, ScriptedAnswer::text(404, "gone")); }, downloadText, 2001},
        {"redirected to a name instead of a loopback address",
         [](FrameworkRig& rig) {
             // The name leads to the same server, but the target has to be given as a loopback
             // address, so the redirect fails the download.
             rig.serve({Release("200")},
                       ScriptedAnswer::redirect(302, "http://localhost:" + std::to_string(rig.server.port()) + "/x"));
         },
         downloadText, 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameworkRig rig;
        c.arrange(rig);
        // Runs after the arranging, so the feed and any damaged file are in place before the first
        // request.
        rig.start();
        rig.manager->checkForUpdates();
        ASSERT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
        rig.manager->install();
        if (c.cutOnceBytesArrived) {
            // The bytes have to be on disk before the close; otherwise the case would test a
            // connection that failed at its start.
            ASSERT_TRUE(rig.runUntil([&] { return rig.downloadedBytes() >= 100000; }));
            rig.server.closeConnections();
        }
        ASSERT_TRUE(rig.runUntil([&] { return is<phase::Failed>(rig.phase()); }));
        EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Failed{c.message})));
        if (c.code == 0) {
            EXPECT_TRUE(rig.noting->errorCodes == std::vector<int>{UpdateError::downloadFailed} ||
                        rig.noting->errorCodes == std::vector<int>{-1});
        } else {
            EXPECT_EQ(rig.noting->errorCodes, std::vector<int>{c.code});
        }
        // Lets late events run first, so that a package opened after the failure would still be
        // caught.
        test::processPendingEvents();
        EXPECT_TRUE(rig.opener.opened.empty());
        // Neither the partial file nor a finished one may stay: a refused package must not be
        // found by the next check.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.downloads.path()), {}), 0);
        // The framework takes a new check afterwards.
        rig.manager->dismissMessage();
        // The feed still offers build 200, so reaching Available again shows that the failed
        // session was fully closed.
        rig.manager->checkForUpdates();
        EXPECT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
    }
}

TEST(FeedUpdaterEndToEnd, CancellingADownloadRemovesWhatArrived) {
    FrameworkRig rig;
    ScriptedAnswer stalled = ScriptedAnswer::file(rig.packageFile);
    // Holds the download open with part of the file on disk, so there is something to cancel and
    // to remove.
    stalled.stallAfterBodyBytes = 100000;
    rig.serve({Release("200")}, stalled);
    rig.start();
    rig.manager->checkForUpdates();
    ASSERT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
    rig.manager->install();
    ASSERT_TRUE(rig.runUntil([&] { return rig.downloadedBytes() >= 100000; }));
    ASSERT_TRUE(rig.manager->canCancel());
    rig.manager->cancel();
    // Checked before any event runs: cancelling takes effect within the call, for the phase and
    // the files alike.
    EXPECT_TRUE(is<phase::Idle>(rig.phase()));
    EXPECT_EQ(rig.downloadedBytes(), 0u);
    // The aborted request may still report its end; that must not turn the cancel into a failure.
    test::processPendingEvents();
    EXPECT_TRUE(is<phase::Idle>(rig.phase()));
    // Put off: a background find of that build stays quiet, a new check offers it.
    rig.manager->checkForUpdates();
    EXPECT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
}

TEST(FeedUpdaterEndToEnd, ReportsWhatTheCheckFound) {
    struct Case {
        const char* name;
        std::vector<Release> releases;
        UpdatePhase expected;
        // The build stored as declined after the check, if there is one. A newest release that
        // this computer cannot run is stored, and the feed poll then asks for no check at that
        // build.
        std::optional<std::int64_t> declined;
    };
    // In the third case 300 is passed over for its architecture and 200 is offered; as something
    // fits, nothing is stored as declined.
    const std::vector<Case> cases = {
        {"only a release for a newer system",
         {Release("300").requiring("<zr:minimumSystemVersion>99.0</zr:minimumSystemVersion>"), Release("100")},
         phase::UpToDate{QStringLiteral("Для новой версии нужна более новая версия Linux")},
         300},
        {"only a release for other hardware",
         {Release("300").requiring("<zr:architecture>riscv64</zr:architecture>")},
         phase::UpToDate{QStringLiteral("Новая версия не поддерживает этот компьютер")},
         300},
        {"the newest needs more, an older one fits",
         {Release("300").requiring("<zr:architecture>riscv64</zr:architecture>"),
          Release("200").requiring("<zr:architecture>x86_64</zr:architecture>")},
         phase::Available{},
         std::nullopt},
        {"nothing newer",
         {Release("100"), Release("90")},
         phase::UpToDate{QStringLiteral("Zorvika Davurod AI 1.5 — это последняя версия")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameworkRig rig;
        rig.serve(c.releases);
        rig.start();
        rig.manager->checkForUpdates();
        // Idle has to be excluded along with Checking, or the wait could end before the check has
        // begun.
        ASSERT_TRUE(rig.runUntil([&] { return !is<phase::Checking>(rig.phase()) && !is<phase::Idle>(rig.phase()); }));
        // The index tells which alternative the phase holds when the comparison fails.
        EXPECT_TRUE(rig.phase() == c.expected) << "phase index " << rig.phase().index();
        auto declined = rig.defaults.value(UpdateManager::declinedBuildKey);
        // An absent key becomes an empty optional, so a build that was never stored differs from a
        // stored number.
        EXPECT_EQ(declined ? std::optional<std::int64_t>(declined->get<std::int64_t>()) : std::nullopt, c.declined);
    }
}

TEST(FeedUpdaterEndToEnd, OpensTheInformationPageOfAReleaseWithoutDownload) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        FrameworkRig rig;
        // Without an enclosure there is nothing to download, so the release's page is opened in
        // place of an offer.
        rig.serve({Release("200").informationOnly()});
        rig.opener.accepts = taken;
        rig.start();
        rig.manager->checkForUpdates();
        // Waits for the opener, not for a phase, because success ends in Idle, where the rig also
        // began.
        ASSERT_TRUE(rig.runUntil([&] { return !rig.opener.opened.empty(); }));
        EXPECT_EQ(rig.opener.opened[0], QUrl("https://zorvika.example/releases/200"));
        if (taken) {
            EXPECT_TRUE(is<phase::Idle>(rig.phase()));
        } else {
            // A refused page has to be reported, since otherwise the person would see the check
            // end with no result.
            EXPECT_TRUE((rig.phase() ==
                         UpdatePhase(phase::Failed{QStringLiteral("Не удалось открыть страницу новой версии")})));
        }
    }
}

// The desktop's answer may take seconds (a handler that hangs): nothing waits for it, and what
// it says when it comes is what the person sees.
TEST(FeedUpdaterEndToEnd, HearsTheInstallersAnswerWhenItComes) {
    struct Case {
        const char* name;
        // When set, the opener keeps the reply callback and the test calls it later, in place of a
        // handler that hangs.
        bool held;
        bool taken;
    };
    for (const Case c : {Case{"refused at once", false, false}, Case{"hangs, then refuses", true, false},
                         Case{"hangs, then takes it", true, true}}) {
        SCOPED_TRACE(c.name);
        FrameworkRig rig;
        rig.serve({Release("200")});
        rig.opener.accepts = c.taken;
        rig.opener.holds = c.held;
        rig.start();
        rig.manager->checkForUpdates();
        ASSERT_TRUE(rig.runUntil([&] { return is<phase::Available>(rig.phase()); }));
        rig.manager->install();
        if (c.held) {
            // From here the package has been passed to the desktop but no answer has been given.
            ASSERT_TRUE(rig.runUntil([&] { return !rig.opener.held.empty(); }));
            test::processPendingEvents();
            // Nothing is decided while the handler has not answered.
            EXPECT_FALSE(is<phase::Failed>(rig.phase()));
            // The installing notice waits for a yes: it is at 0 while the answer is open and at 1
            // once the package is taken.
            EXPECT_EQ(rig.noting->installingShown, 0);
            EXPECT_TRUE(rig.noting->errorCodes.empty());
            // Empties the list before the call, so the callback may add to it without disturbing
            // the one running; the temporary keeps that callback alive until the call returns.
            std::exchange(rig.opener.held, {}).front()(c.taken);
        }
        if (c.taken) {
            ASSERT_TRUE(rig.runUntil([&] { return rig.noting->installingShown == 1; }));
            EXPECT_TRUE(is<phase::Installing>(rig.phase()));
            EXPECT_TRUE(rig.noting->errorCodes.empty());
        } else {
            ASSERT_TRUE(rig.runUntil([&] { return is<phase::Failed>(rig.phase()); }));
            EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Failed{QStringLiteral(
                                            "Не удалось установить обновление. Повторите или скачайте установщик с сайта")})));
        }
        // A refusal does not make the framework open the package a second time by itself.
        EXPECT_EQ(rig.opener.opened.size(), 1u);
    }
}

TEST(FeedUpdaterEndToEnd, ReportsAFeedTheServerDoesNotGive) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        QString message;
    };
    const QString serverError = QStringLiteral("Сервер обновлений ответил с ошибкой. Повторите чуть позже");
    // Whenever the server answers, the message blames the server; only a dropped connection points
    // to the internet. The oversized answer is 1048577 bytes, one more than the limit.
    const std::vector<Case> cases = {
        {"status 404", ScriptedAnswer::text(404, "missing"), serverError},
        {"status 503", ScriptedAnswer::text(503, "busy"), serverError},
        {"not a feed", ScriptedAnswer::text(200, "<html></html>"), serverError},
        {"over 1 MiB", ScriptedAnswer::text(200, std::string((1 << 20) + 1, ' ')), serverError},
        {"the connection closes", ScriptedAnswer::closed(),
         QStringLiteral("Нет связи с сервером обновлений. Проверьте интернет и повторите")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameworkRig rig;
        // Gives the same answer at every address, as only the feed is asked for here.
        rig.server.setResponder([answer = c.answer](const test::HttpRequestRecord&) { return answer; });
        rig.start();
        rig.manager->checkForUpdates();
        ASSERT_TRUE(rig.runUntil([&] { return is<phase::Failed>(rig.phase()); }));
        EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Failed{c.message})));
    }
}

// A link planted where the download goes fails the download; the file it names stays whole.
TEST(PackageDownload, ALinkAtTheDownloadsNameIsNeverWrittenThrough) {
    zr::test::TempDir folder;
    const std::filesystem::path victim = folder.path() / "victim";
    std::ofstream(victim) << "keep me";
    // The exact name an unfinished download of build 180 would have, so the download meets the
    // link when it goes to write.
    const std::filesystem::path partial = folder.path() / ".zorvika-davurod-180.deb.part";
    std::filesystem::create_symlink(victim, partial);
    QNetworkAccessManager network;
    // The outer optional says whether the download has ended, the inner one whether it ended with
    // an error; a single one could not tell success from still running.
    std::optional<std::optional<UpdateError>> ended;
    PackageDownload::Events events;
    events.finished = [&](std::optional<UpdateError> error, Sha256Digest) { ended = error; };
    // The download starts on construction and reports through the event loop, so it has to stay
    // alive during the wait below.
    PackageDownload download(network, QUrl("http://127.0.0.1:9/zorvika-davurod-180.deb"), 7, partial, events);
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(ended->has_value()) << "the download failed";
    // Read by its own path: had anything been written through the link, or the file been emptied
    // on opening, the text would differ.
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST(FeedUpdaterSetup, NeedsAFeedAndAKeyFromTheBundle) {
    test::FakeDesktopOpener opener;
    test::TempDir folder;
    platform::UserDefaults defaults(folder.path() / "defaults.json");
    const test::TestSigningKey key;
    // With the address or the key missing, the result is an empty factory, so no framework can be
    // made from half a configuration.
    EXPECT_FALSE(feedUpdaterFactory(platform::BundleInfo(nlohmann::json::object()), opener, defaults));
    EXPECT_FALSE(feedUpdaterFactory(
        platform::BundleInfo(nlohmann::json{{"ZRUpdateFeedURL", "https://u.example/a.xml"}}), opener, defaults));
    EXPECT_FALSE(feedUpdaterFactory(platform::BundleInfo(nlohmann::json{{"ZRUpdatePublicKey", key.publicKey()}}),
                                    opener, defaults));
    EXPECT_TRUE(feedUpdaterFactory(platform::BundleInfo(nlohmann::json{{"ZRUpdateFeedURL", "https://u.example/a.xml"},
                                                                       {"ZRUpdatePublicKey", key.publicKey()}}),
                                   opener, defaults));

    // A plain http feed or a key that is no key stops the framework at start.
    test::UpdateRig rig;
    // Each pair has one thing wrong: the first a good key with an address that is not https, the
    // second a good address with text that is no key.
    for (auto [feed, publicKey] : {std::pair<std::string, std::string>{"http://u.example/a.xml", key.publicKey()},
                                   {"https://u.example/a.xml", "c2hvcnQ="}}) {
        SCOPED_TRACE(feed);
        FeedUpdaterSettings settings{QUrl(QString::fromStdString(feed)), publicKey, "100", folder.path(), {}};
        // The rig is reused, and each round makes a new manager on a framework with that round's
        // settings.
        rig.makeWith([&](UpdateUserDriver& driver, UpdateDelegate& delegate) {
            return std::make_unique<FeedUpdater>(settings, driver, delegate, opener, defaults);
        });
        EXPECT_FALSE(rig.manager->isStarted());
        rig.manager->checkForUpdates();
        // A check on a framework that did not start has to say so at once, rather than leave the
        // person waiting for a result.
        EXPECT_TRUE((rig.phase() == UpdatePhase(phase::Failed{QStringLiteral(
                                        "Модуль обновлений не запустился. Перезапустите Zorvika Davurod AI")})));
    }
}

}  // namespace
}  // namespace zr::updates
