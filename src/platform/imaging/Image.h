#pragma once

#include "platform/imaging/Float4.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zr::imaging {

namespace detail {
class Node;
}

// An affine map of the plane: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // This map followed by `then`.
    Affine concatenated(const Affine& then) const;
    Affine inverted() const;
    bool isInvertible() const;
    bool isIdentity() const;
    // A pure translation by whole pixels: resampling is not needed.
    bool isIntegerTranslation() const;
    void apply(double x, double y, double& ox, double& oy) const;
    // Bounding box of the mapped rectangle (null and infinite stay as they are).
    Rect apply(const Rect& r) const;
    friend bool operator==(const Affine&, const Affine&) = default;
};

// A per-pixel colour transform, e.g. from a file's colour space into the working space.
// apply() works in place on RGBA float pixels whose colour is not premultiplied and must
// leave alpha alone. It is called from many threads at once on different rows.
class PixelTransform {
public:
    virtual ~PixelTransform() = default;
    virtual void apply(float* rgba, std::size_t pixels) const = 0;
    // A transform that is one curve per channel followed by a 3 × 3 matrix may say so, and
    // 8-bit pixels are then converted through tables: curves[c · n + i] is channel c's curve at
    // levels[i] and `matrix` the matrix row by row, exactly as apply() computes them, which
    // mixes a row as m0 · r + m1 · g + m2 · b. False where the transform is not of that form.
    virtual bool curvesThenMatrix(const float* levels, std::size_t n, float* curves, float* matrix) const {
        (void)levels, (void)n, (void)curves, (void)matrix;
        return false;
    }
};

// The one alpha rule: pixels are stored as given; colour with alpha is premultiplied. These
// convert RGBA float pixels in place; unpremultiplying a pixel of alpha 0 gives colour 0.
void premultiply(float* rgba, std::size_t pixels);
void unpremultiply(float* rgba, std::size_t pixels);
// Every alpha exactly 1, where both conversions leave the colour as it is, to the bit.
bool allOpaque(const float* rgba, std::size_t pixels);

// A lazy, immutable image: a cheap handle to a node of a recipe graph. Operations return new
// images and compute nothing; pixels exist only while a Context renders a region (Context.h).
// Outside its extent an image is transparent (all four channels 0). Coordinates are y-up.
// Handles may be copied and used from any thread.
class Image {
public:
    // The empty image: null extent, no pixels.
    Image();

    // An infinite image of one colour (premultiplied RGBA).
    static Image constant(float4 rgba);
    static Image constant(float r, float g, float b, float a) { return constant(make4(r, g, b, a)); }

    // An image over (0, 0, width, height) reading `data`, whose row 0 is the TOP row. Samples
    // keep their type in memory and are converted to float working pixels region by region
    // while rendering. `keepAlive` owns the memory (it is held as long as any image refers to
    // it); the memory must not change afterwards. Alpha is taken as it is stored (callers
    // premultiply photographs with premultiplied()). rowBytes may exceed the packed size.
    // Throws RenderError when width or height is below 1 or rowBytes is too small.
    static Image fromMemory(const void* data, int width, int height, std::size_t rowBytes, PixelLayout layout,
                            std::shared_ptr<const void> keepAlive);
    // Packed RGBA float values (width × height × 4, row 0 at the top), owned by the image.
    static Image fromRGBAf(std::vector<float> values, int width, int height);

    Rect extent() const;
    // True for images without pixels (null or zero-area extent).
    bool isEmpty() const { return extent().isEmpty(); }

    Image cropped(const Rect& rect) const;
    // Infinite: every pixel outside the extent repeats the nearest edge pixel.
    Image clampedToExtent() const;
    // Bilinear resampling at pixel centres; a translation by whole pixels only moves.
    Image transformed(const Affine& transform) const;
    Image translated(double dx, double dy) const { return transformed(Affine::translation(dx, dy)); }
    // Porter-Duff over on premultiplied colour: this + background · (1 − this.alpha).
    Image compositedOver(const Image& background) const;
    // Colour matching: alpha is taken as coverage, so the colour is unpremultiplied, passed
    // through the transform and premultiplied again.
    Image colorMatched(std::shared_ptr<const PixelTransform> transform) const;
    Image premultiplied() const;
    Image unpremultiplied() const;

    // Whether the recipe behind the image has a node named one of `names` (a kernel's name, a
    // filter's), anywhere down its inputs.
    bool usesNodeNamed(const std::set<std::string>& names) const;
    // Bytes of pixels held in memory by the bitmaps under the recipe (each counted once).
    std::size_t heldBytes() const;

    // The node this handle refers to; two handles of one recipe compare equal.
    const detail::Node* node() const { return node_.get(); }
    friend bool operator==(const Image& a, const Image& b) { return a.node_ == b.node_; }

    explicit Image(std::shared_ptr<const detail::Node> node);
    const std::shared_ptr<const detail::Node>& nodePtr() const { return node_; }

private:
    std::shared_ptr<const detail::Node> node_;
};

}  // namespace zr::imaging
