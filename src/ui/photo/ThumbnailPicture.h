#pragma once
// A cache thumbnail as a picture the views can draw, and back.
#include <QImage>
#include <QSize>

#include "engine/export/RenderedImage.h"

namespace zr::ui::photo {

// The image's pixels as a QImage of its depth and alpha kind (8 or 16 bits per component,
// opaque, straight or premultiplied alpha); a null image when it holds none. The pixels are
// shared with `image`, not copied, when it keeps them in memory.
QImage thumbnailPicture(const engine::RenderedImage& image);

// The picture scaled smoothly to cover `pixels` with its aspect ratio kept, its middle cut out
// at exactly that size.
QImage filledPicture(const QImage& picture, QSize pixels);

// An opaque or premultiplied picture as an image the thumbnail cache keeps, sharing its pixels
// (converted to premultiplied RGBA first when it is in another format). Invalid for a null one.
engine::RenderedImage renderedPicture(QImage picture);

}  // namespace zr::ui::photo
