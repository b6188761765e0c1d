// The canvas preview: the smallest preview level that serves the display, the detail level when
// zoomed beyond the previews (built lazily, meanwhile the largest preview), then the backend's
// recipe of corrections, look and highlight over it. Before the photograph is open, its
// placeholder.
#include <algorithm>

#include "session/DavurodSession.h"
#include "session/OverlayKind.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// A preview level serves a display scale up to this factor above its own.
constexpr double previewFit = 1.1;

std::optional<imaging::Image> unlessEmpty(const imaging::Image& image) {
    if (image.isEmpty()) return std::nullopt;
    return image;
}

// The settings as the picture reads them. Of the spots it reads only whether there are any (the
// corrections carry the rest), so a dab leaves the picture on screen as it is until the dab's
// corrections arrive, instead of drawing the same picture again beside their build.
settings::DavurodSettings composedSettings(settings::DavurodSettings settings) {
    if (!settings.heal.spots.empty()) settings.heal.spots.assign(1, settings::HealSpot{});
    return settings;
}

PreviewLevel levelOf(const session::SessionPreview& preview) {
    return {preview.image, unlessEmpty(preview.blur), preview.scale};
}

}  // namespace

engine::LoadedImage::Size WorkspaceModel::imageSize() const {
    if (session_) return {session_->width, session_->height};
    return placeholderSize_;
}

std::optional<std::uint64_t> WorkspaceModel::pictureKey() const {
    if (!session_ || !session_->session || !backend_) return std::nullopt;
    // A small retouch standing in is a picture of its own, without touching the epoch: the
    // picture of an undone state keeps its number.
    PictureState state{pictureEpoch_,
                       correctionsSerial_,
                       composedSettings(editor_.settings()),
                       maskTool_,
                       maskPowder_,
                       showsSmallRetouch() ? small_->serial : 0};
    for (const auto& [known, key] : pictureKeys_)
        if (known == state) return key;
    // As many as the canvas keeps generations for.
    constexpr std::size_t keptPictures = 16;
    if (pictureKeys_.size() == keptPictures) pictureKeys_.erase(pictureKeys_.begin());
    pictureKeys_.emplace_back(std::move(state), ++lastPictureKey_);
    return lastPictureKey_;
}

std::optional<imaging::Image> WorkspaceModel::renderPreview(bool before, double scale) {
    if (!session_ || !session_->session || !backend_) {
        // Until the photograph is open its placeholder stands in; a failure's card replaces both.
        if (currentOpenFailure() || !placeholder_) return std::nullopt;
        if (!before && placeholder_->retouched) return placeholder_->retouched;
        return placeholder_->picture;
    }

    if (!before && !maskTool_ && !maskPowder_)
        if (auto small = smallRetouchPicture(scale)) return small;

    PreviewRequest request;
    const auto fitting = std::find_if(previews_.begin(), previews_.end(), [scale](const session::SessionPreview& p) {
        return scale <= p.scale * previewFit;
    });
    if (fitting != previews_.end()) {
        request.level = levelOf(*fitting);
    } else if (detail_) {
        request.level = {detail_->image, unlessEmpty(detail_->blur), 1};
    } else {
        requestDetailLevel();
        if (!previews_.empty()) request.level = levelOf(previews_.back());
    }
    request.before = before;
    if (!before) {
        request.corrections = corrections_ ? &*corrections_ : nullptr;
        request.settings = editor_.settings();
        if (maskTool_) {
            request.highlight = session::overlayKind(*maskTool_);
        } else if (maskPowder_) {
            request.highlight = session::OverlayKind::powder;
        }
    }
    return backend_->composePreview(session_->session, request);
}

bool WorkspaceModel::showsSmallRetouch() const {
    if (!small_ || !small_->corrections || !small_->key || !session_) return false;
    const settings::DavurodSettings shown = editor_.settings().makeCorrectionsKey();
    return *small_->key == shown && correctionsKey_ != shown;
}

std::optional<imaging::Image> WorkspaceModel::smallRetouchPicture(double scale) {
    if (!showsSmallRetouch() || scale > small_->scale * previewFit) return std::nullopt;
    PreviewRequest request;
    request.corrections = &*small_->corrections;
    request.settings = editor_.settings();
    const imaging::Image image = backend_->composePreview(small_->session, request);
    return image.transformed(imaging::Affine::scale(1 / small_->scale, 1 / small_->scale));
}

}  // namespace zr::workspace
