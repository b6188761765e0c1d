#pragma once
// One package download: streamed into a file as it arrives and hashed on the way (on the
// hasher's thread, while more arrives), so that a large package never sits in memory. It must
// be exactly as long as the feed announced.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>

#include "updates/PackageSignature.h"
#include "updates/PackageHasher.h"
#include "platform/FileDescriptor.h"
#include "updates/UpdateFramework.h"

namespace zr::updates {

class PackageDownload final : public QObject {
public:
    struct Events {
        std::function<void(std::uint64_t length)> expectedLength;
        std::function<void(std::uint64_t length)> received;
        // Without an error the file holds the whole package and `digest` is its SHA-256. Runs
        // once; the download may be destroyed inside it.
        std::function<void(std::optional<UpdateError> error, Sha256Digest digest)> finished;
    };

    // Starts at once; `file` is created or truncated.
    PackageDownload(QNetworkAccessManager& network, const QUrl& address, std::uint64_t announcedLength,
                    std::filesystem::path file, Events events);
    // Abandons a download still running and removes its file.
    ~PackageDownload() override;

private:
    void readAvailable();
    void fail(UpdateError error);
    void complete();

    QPointer<QNetworkReply> reply_;
    std::uint64_t announced_;
    std::uint64_t received_ = 0;
    std::filesystem::path file_;
    platform::FileDescriptor output_;
    std::unique_ptr<PackageHasher> hasher_;
    bool headersSeen_ = false;
    bool bodyEnded_ = false;
    bool ended_ = false;
    bool refusedRedirect_ = false;
    Events events_;
};

}  // namespace zr::updates
