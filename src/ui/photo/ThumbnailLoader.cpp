/*
 * Decides which of a cell's thumbnail results may reach the screen. Each new identity takes a
 * fresh stop source and a higher generation, and take() publishes a result only if its generation
 * is still current. A cache hit goes to take() directly; a miss passes through the worker
 * callback, which may cut the picture, and then the hand-off. setFill only stores a size, so it
 * has to come before the load it is meant for.
 */
#include "ui/photo/ThumbnailLoader.h"

#include <utility>

#include "ui/photo/ThumbnailPicture.h"

namespace zr::ui::photo {

ThumbnailLoader::ThumbnailLoader(session::ThumbnailCache& cache, QObject* parent)
    : QObject(parent), cache_(cache), handoff_(this) {}

ThumbnailLoader::~ThumbnailLoader() { stop_.request_stop(); }

QString ThumbnailLoader::identity(const std::filesystem::path& url, int revision) {
    return QString::number(revision) + QLatin1Char('|') + QString::fromStdString(url.string());
}

std::string ThumbnailLoader::fillVariant(QSize pixels) {
    return "fill " + std::to_string(pixels.width()) + "x" + std::to_string(pixels.height());
}

void ThumbnailLoader::load(const std::filesystem::path& url, int revision) {
    // The fill belongs to the compared identity: revision 3 with a 100 by 80 fill gives
    // "3|path|fill 100x80", so a changed cell size counts as a new load even for the same file and
    // revision.
    QString next = identity(url, revision);
    if (!fill_.isEmpty()) next += QLatin1Char('|') + QString::fromStdString(fillVariant(fill_));
    if (next == identity_) return;
    stop_.request_stop();
    stop_ = std::stop_source();
    identity_ = next;
    const std::uint64_t generation = ++generation_;

    const QSize fill = fill_;
    const std::string variant = fill.isEmpty() ? std::string() : fillVariant(fill);
    if (const auto cached = fill.isEmpty() ? cache_.cachedThumbnail(url, maxPixel) : cache_.cachedVariant(url, variant)) {
        loading_ = false;
        take(generation, cached);
        return;
    }
    loading_ = true;
    emit changed();
    const std::stop_token token = stop_.get_token();
    cache_.thumbnail(
        url, maxPixel, token,
        [handoff = handoff_, this, generation, token, url, revision, fill, variant,
         &cache = cache_](session::ThumbnailCache::Thumbnail thumbnail) {
            // On a cache worker (or here, for a hit): the cut is made and kept before the
            // hand-off, which alone may touch the loader, on its thread.
            if (thumbnail && !fill.isEmpty() && !token.stop_requested()) {
                auto cut = renderedPicture(filledPicture(thumbnailPicture(*thumbnail), fill));
                if (cut.isValid()) {
                    thumbnail = std::make_shared<const engine::RenderedImage>(std::move(cut));
                    // Kept under the same variant name that the lookup at the start of load()
                    // uses, so the next cell of this size finds it without a worker.
                    cache.keepVariant(url, variant, revision, thumbnail);
                } else {
                    // A failed cut is delivered as no thumbnail, so take() marks the picture
                    // unavailable instead of showing one of the wrong size.
                    thumbnail = nullptr;
                }
            }
            handoff.post([this, generation, token, thumbnail = std::move(thumbnail)] {
                if (token.stop_requested()) return;
                take(generation, thumbnail);
            });
        });
}

void ThumbnailLoader::stop() {
    stop_.request_stop();
    // A result already queued carries the old number and is dropped by take(). The emptied
    // identity lets the same file load again, while image_ is left as it was.
    ++generation_;
    identity_.clear();
    if (loading_) {
        loading_ = false;
        emit changed();
    }
}

void ThumbnailLoader::take(std::uint64_t generation, const session::ThumbnailCache::Thumbnail& thumbnail) {
    if (generation != generation_) return;
    loading_ = false;
    image_ = thumbnail ? thumbnailPicture(*thumbnail) : QImage();
    unavailable_ = image_.isNull();
    emit changed();
}

}  // namespace zr::ui::photo
