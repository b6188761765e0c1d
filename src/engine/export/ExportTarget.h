#pragma once
// One export: the source, the destination file, the options and what they settle to; and the
// writing of a rendered image into that file.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "engine/ComputeDevice.h"
#include "engine/export/ExportOptions.h"
#include "engine/loading/LoadedImage.h"
#include "engine/export/RenderedImage.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"

namespace zr::engine {

class DavurodEngine;

enum class ExportWarning {
    // Written without the source's metadata although keeping it was asked for and it had some.
    metadataDropped,
};

struct ExportResult {
    bool written = false;  // false when the export was skipped because it would change nothing
    std::vector<ExportWarning> warnings;

    friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

struct ExportTarget {
    LoadedImage source;
    std::filesystem::path url;  // the destination; its file name names it in every message
    ExportOptions options;
    ResolvedExport resolved;  // resolve(options, source)
    // outputColorSpace(options.colorSpace, source): the space the rendered pixels are
    // encoded in; its profile goes into the file when the rendered image carries none.
    color::ColorSpacePtr colorSpace;

    // Renders the finished retouch (working space, extent (0, 0) and the source's pixel size)
    // into the image the writer encodes: pixels in the output colour space, 16 bits, or 8 bits
    // dithered unless the engine has switched dithering off; alpha kept (unassociated) when
    // the source has it, except in JPEG, which is flattened on white; an opaque output takes
    // the colour as it is, never darkened by an alpha below 1. Rendered in one piece, or in
    // bands of rows when the memory budget calls for it. With a reference (the same result
    // rendered small), the render is checked against it before it is handed on.
    // Once `stop` is requested the render ends within a band's time with
    // platform::CancellationError, before anything is checked or handed on.
    // Throws ImageIOError (tooLarge for the memory budget, corruptRender), EngineError
    // (textureAllocation, renderFailed), CancellationError and the render's own errors.
    RenderedImage render(const imaging::Image& image, const DavurodEngine& engine,
                         const std::optional<imaging::Image>& reference = std::nullopt,
                         std::stop_token stop = {}) const;

    // The bytes a render may plan with: the device's working set, or the physical memory when
    // the device reports none, and never more than the physical memory.
    static double memoryBudget(const ComputeDevice& device);
    // Rows per band: the whole height when the render fits into the budget in one piece,
    // otherwise at least 128 rows (or the whole height), a multiple of 64.
    static int tileRows(int width, int height, bool deep, double budget);
    // Whether bands of `rows` rows and the finished output fit into the budget.
    static bool bandsFit(int rows, int width, int height, bool deep, double budget);

    // The working-space image's pixels in the colour space (RGB spaces only).
    static imaging::Image encodedIn(const imaging::Image& image, const color::ColorSpace& space);
    // The image composited over opaque white inside the rectangle.
    static imaging::Image flattenOnWhite(const imaging::Image& image, const imaging::Rect& rect);
    // The image, already in its output colour space, with one 8-bit step of dither noise added
    // over the rectangle by the engine's "zr_dither"; unchanged when that kernel cannot be
    // made or applied.
    static imaging::Image dither(const imaging::Image& encoded, const DavurodEngine& engine, const imaging::Rect& rect);
    // Renders the rectangle of an image already in `space` in one piece into an 8-bit (RGBA8)
    // or 16-bit (RGBA16) image tagged with the space's profile; alpha as asked (the colour is
    // stored unpremultiplied either way). Throws the render's errors in the engine's terms.
    static RenderedImage makeRenderedImage(const imaging::Context& context, const imaging::Image& encoded,
                                           const imaging::Rect& rect, imaging::PixelFormat format,
                                           const color::ColorSpace& space, RenderedAlpha alpha);

    // Encodes the image into a hidden temporary file beside the destination (beside the file a
    // symbolic link names, when the destination is one) with the source's metadata when asked
    // for, then without it if the encoder refuses it, then for HEIC without the program's
    // mark; a failed write ends the export there. The complete file is synced, the destination
    // checked, and the file renamed into place, replacing only what was checked. A replaced
    // file keeps its permissions. Every failure leaves the destination as it was and no
    // temporary file behind.
    // With `folder` (a descriptor of the destination's folder opened without following links,
    // platform::openFolderWithoutLinks), the file is made and renamed in that folder and
    // nothing standing at the destination's name is followed: anything there but a regular
    // file is refused, and a link that appears after the checks is replaced, not written
    // through. The folder is then not created.
    // Throws ImageIOError (writeFailed, formatMismatch), or std::filesystem::filesystem_error
    // when the destination's folder cannot be created.
    std::vector<ExportWarning> write(const RenderedImage& image, int folder = -1) const;
};

}  // namespace zr::engine
