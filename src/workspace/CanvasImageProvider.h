#pragma once
// What the canvas draws, asked on the main thread: the picture's size in source pixels and its
// lazy recipe at the scale the canvas draws. The workspace gives it; tests give a fake.
#include <cstdint>
#include <optional>

#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Image.h"

namespace zr::workspace {

class CanvasImageProvider {
public:
    using ImageSize = engine::LoadedImage::Size;

    virtual ~CanvasImageProvider() = default;
    // The open photograph's pixel size, else the size its placeholder stands for; zero when
    // there is nothing to show.
    virtual ImageSize imageSize() const = 0;
    // The picture in source pixels, y up, retouched unless `before`, for drawing at `scale`
    // display pixels per source pixel; none when nothing is to be drawn. May start work whose
    // arrival redraws the canvas.
    virtual std::optional<imaging::Image> renderPreview(bool before, double scale) = 0;
    // What renderPreview shows now, as a number: equal numbers promise equal pictures, so what
    // was drawn for one (an undone state, say) serves the other. None: every redraw is new.
    virtual std::optional<std::uint64_t> pictureKey() const { return std::nullopt; }
};

}  // namespace zr::workspace
