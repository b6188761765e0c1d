#pragma once
// Images of the heal stage that answer a constant, or their source itself, wherever their source
// holds only small values round a pixel: most of a portrait holds no mark, so they are rendered
// over the tiles round the marks alone and set into that answer. A render is a pure
// function of absolute coordinates, so every pixel comes out as the whole render makes it.
#include "engine/DavurodEngine.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"

namespace zr::corrections {

// The grain of the windows: small enough to follow the marks, large enough that the blurs
// between neighbouring windows are few.
constexpr int kHeldTile = 32;

// `recipe` fixed in `format` over `work` (at the origin): rendered over the tiles within `reach`
// pixels of a value of `source` (fixed, stored in memory) whose magnitude exceeds `magnitude`,
// and `outside` rendered everywhere else. The caller vouches that the recipe renders to
// `outside`'s bytes wherever `source` holds no such value within `reach`. Rendered whole when the
// source is not stored, the engine renders no windows, or the tiles cover much of the work.
// Throws materialisation errors.
imaging::Image fixedOverHeldTiles(const engine::DavurodEngine& engine, const imaging::Image& recipe,
                                  const imaging::Image& source, float magnitude, int reach,
                                  const imaging::Image& outside, const imaging::Rect& work,
                                  imaging::PixelFormat format);

}  // namespace zr::corrections
