#pragma once
// A cache thumbnail as a picture the views can draw.
#include <QImage>

#include "engine/export/RenderedImage.h"

namespace zr::ui::photo {

// The image's pixels as a QImage of its depth and alpha kind (8 or 16 bits per component,
// opaque, straight or premultiplied alpha); a null image when it holds none. The pixels are
// shared with `image`, not copied, when it keeps them in memory.
QImage thumbnailPicture(const engine::RenderedImage& image);

}  // namespace zr::ui::photo
