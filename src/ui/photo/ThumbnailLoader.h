#pragma once
// A thumbnail cell's loading: one load per identity "revision|path". The cache is asked
// synchronously first; only a miss waits for its workers, and the result is brought to the main
// thread. A new identity or a stop cancels the wait, and a late result of an old identity is
// dropped. The former picture stays until a new one arrives.
//
// A loader may ask for its picture cut to a cell's device size: that picture is made on the
// cache's worker from the thumbnail and kept in the cache beside it, so a cell that comes back
// on screen gets it ready, and the main thread neither copies nor scales.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "desktop/MainThreadHandoff.h"
#include "session/cache/ThumbnailCache.h"

namespace zr::ui::photo {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Every cell asks for the same size, whatever its own.
    static constexpr int maxPixel = 320;

    explicit ThumbnailLoader(session::ThumbnailCache& cache, QObject* parent = nullptr);
    ~ThumbnailLoader() override;
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Loads the file's thumbnail for this revision; nothing when that identity is already loading
    // or loaded.
    void load(const std::filesystem::path& url, int revision);
    // The cell left the screen: the running wait is cancelled, and the next load starts afresh.
    void stop();
    // Later loads bring the picture scaled to cover `pixels` and cut to exactly that size; an
    // empty size brings the thumbnail as it is. A changed size loads again on the next load.
    void setFill(QSize pixels) { fill_ = pixels; }
    QSize fill() const { return fill_; }
    // The cache's name for pictures cut to `pixels`.
    static std::string fillVariant(QSize pixels);

    static QString identity(const std::filesystem::path& url, int revision);
    const QString& currentIdentity() const { return identity_; }
    const QImage& image() const { return image_; }
    // The last load produced no picture.
    bool isUnavailable() const { return unavailable_; }
    bool isLoading() const { return loading_; }

signals:
    // The picture, the unavailable flag or the loading state changed.
    void changed();

private:
    void take(std::uint64_t generation, const session::ThumbnailCache::Thumbnail& thumbnail);

    session::ThumbnailCache& cache_;
    desktop::MainThreadHandoff handoff_;
    QString identity_;
    std::stop_source stop_;
    std::uint64_t generation_ = 0;
    QImage image_;
    bool unavailable_ = false;
    bool loading_ = false;
    QSize fill_;
};

}  // namespace zr::ui::photo
