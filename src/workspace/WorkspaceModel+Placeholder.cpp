// The placeholder the canvas shows while a photograph opens: its thumbnail enlarged to the
// photograph's pixel size. What is cached is shown at once; the large thumbnail and the pixel
// size, when missing, are fetched in the background, and a late result of an open that was
// overtaken sets nothing.
#include <algorithm>
#include <future>
#include <utility>

#include "desktop/MainThreadHandoff.h"
#include "platform/color/ColorSpace.h"
#include "session/FirstLook.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// The thumbnail as the canvas draws it: in the working colour space (from the profile it
// carries, sRGB without one), opaque unless it has alpha, `scale` times its own size.
std::optional<imaging::Image> placeholderPicture(const session::ThumbnailCache::Thumbnail& thumbnail, double scale) {
    if (!thumbnail || !thumbnail->isValid()) return std::nullopt;
    const imaging::PixelLayout layout{
        thumbnail->bitsPerComponent == 16 ? imaging::SampleType::U16 : imaging::SampleType::U8,
        imaging::ChannelLayout::RGBA};
    // The image holds the thumbnail, and so its pixels, for as long as any recipe uses it.
    std::shared_ptr<const void> keepAlive(thumbnail, thumbnail->pixels.get());
    imaging::Image image = imaging::Image::fromMemory(thumbnail->pixels.get(), thumbnail->width, thumbnail->height,
                                                      thumbnail->rowBytes, layout, std::move(keepAlive));
    switch (thumbnail->alpha) {
        case engine::RenderedAlpha::none:
            // The fourth component means nothing here.
            image = image.compositedOver(imaging::Image::constant(0, 0, 0, 1)).cropped(image.extent());
            break;
        case engine::RenderedAlpha::unassociated:
            image = image.premultiplied();
            break;
        case engine::RenderedAlpha::premultiplied:
            break;
    }
    color::ColorSpacePtr space;
    if (!thumbnail->iccProfile.empty())
        space = color::ColorSpace::fromICC(thumbnail->iccProfile.data(), thumbnail->iccProfile.size());
    if (!space || space->model() != color::ColorModel::rgb || !space->toWorkingSpace())
        space = color::ColorSpace::sRGB();
    if (!space->isWorkingSpace()) image = image.colorMatched(space->toWorkingSpace());
    return image.transformed(imaging::Affine::scale(scale, scale));
}

}  // namespace

std::optional<engine::LoadedImage::Size> WorkspaceModel::imagePixelSize(const std::filesystem::path& url) {
    return session::orientedPixelSize(url);
}

void WorkspaceModel::showPlaceholder(const std::filesystem::path& url, std::int64_t generation) {
    // Nothing of the photograph shown before stays, its first look least of all.
    placeholder_.reset();
    session::ThumbnailCache* thumbnails = services_.thumbnails;
    const auto large = thumbnails ? thumbnails->cachedThumbnail(url, placeholderThumbnailSize) : nullptr;
    std::optional<engine::LoadedImage::Size> known;
    if (const auto entry = pixelSizes_.find(session::standardizedPath(url)); entry != pixelSizes_.end())
        known = entry->second;

    const auto image = large || !known || !thumbnails ? large : thumbnails->cachedThumbnail(url, smallThumbnailSize);
    if (known && image) {
        setPlaceholder(image, *known);
    } else {
        placeholderSize_ = {};
    }
    if (!(large && known)) fetchPlaceholder(url, generation, known);
}

void WorkspaceModel::setPlaceholder(session::ThumbnailCache::Thumbnail image, engine::LoadedImage::Size size) {
    const double scale = image ? size.width / std::max(1, image->width) : 1;
    auto picture = placeholderPicture(image, scale);
    // A thumbnail arriving late leaves the first look in front of it.
    std::optional<imaging::Image> retouched = placeholder_ ? placeholder_->retouched : std::nullopt;
    placeholder_ = Placeholder{std::move(image), scale, std::move(picture), std::move(retouched)};
    placeholderSize_ = size;
    requestRedraw();
}

void WorkspaceModel::setFirstLook(const imaging::Image& image, engine::LoadedImage::Size size) {
    const imaging::Rect extent = image.extent();
    if (extent.isNull() || extent.isInfinite() || !(extent.width > 0) || !(size.width > 0)) return;
    const double scale = size.width / extent.width;
    if (!placeholder_) placeholder_ = Placeholder{};
    placeholder_->retouched = image.transformed(imaging::Affine::scale(scale, scale));
    placeholderSize_ = size;
    requestRedraw();
    emit firstLookChanged();
}

void WorkspaceModel::fetchPlaceholder(const std::filesystem::path& url, std::int64_t generation,
                                      std::optional<engine::LoadedImage::Size> known) {
    if (!services_.thumbnails) return;
    if (known) return fetchPlaceholderThumbnail(url, generation, known);
    // The size is read off the main thread and touches nothing of the model.
    desktop::runThenDeliver(
        *services_.probeLane, {}, this, [url] { return imagePixelSize(url); },
        [this, url, generation](std::future<std::optional<engine::LoadedImage::Size>> outcome) {
            std::optional<engine::LoadedImage::Size> read;
            try {
                read = outcome.get();
            } catch (...) {
                // Unreadable like a file without a header: the thumbnail's own size stands in.
            }
            fetchPlaceholderThumbnail(url, generation, read);
        });
}

void WorkspaceModel::fetchPlaceholderThumbnail(const std::filesystem::path& url, std::int64_t generation,
                                               std::optional<engine::LoadedImage::Size> size) {
    // Completions arrive on the cache's workers; the model is reached on the main thread only
    // while it lives.
    const desktop::MainThreadHandoff handoff(this);
    services_.thumbnails->thumbnail(
        url, placeholderThumbnailSize, {},
        [this, handoff, url, generation, size](session::ThumbnailCache::Thumbnail thumbnail) {
            handoff.post([this, url, generation, size, thumbnail = std::move(thumbnail)] {
                takePlaceholderThumbnail(url, generation, size, thumbnail);
            });
        });
}

void WorkspaceModel::takePlaceholderThumbnail(const std::filesystem::path& url, std::int64_t generation,
                                              std::optional<engine::LoadedImage::Size> size,
                                              session::ThumbnailCache::Thumbnail thumbnail) {
    if (!thumbnail) return;
    // Another photograph is opening, or this one is open already.
    if (openGeneration_ != generation || session_) return;
    const engine::LoadedImage::Size used =
        size.value_or(engine::LoadedImage::Size{double(thumbnail->width), double(thumbnail->height)});
    pixelSizes_[session::standardizedPath(url)] = used;
    setPlaceholder(std::move(thumbnail), used);
}

}  // namespace zr::workspace
