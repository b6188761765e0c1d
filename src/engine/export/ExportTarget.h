#pragma once
// One export: the source, the destination file, the options and what they settle to; and the
// writing of a rendered image into that file.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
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

    // render's image handed to the writer as it is made: rows rendered band by band as the
    // encoder reads them from the top, each band into one of two buffers that later bands
    // reuse (the next band renders while the encoder takes the current one), so neither the
    // output nor the render's full-size intermediates ever exist whole. The pixels are
    // render's. With a reference, each band is sampled for the integrity check as it is made
    // and the verdict comes with the last band, before the encoder ends; a damaged render
    // then fails the write, which leaves nothing behind. `bandRows` above 0 sets the band
    // height (else streamBandRows). Throws what render throws before the first band
    // (tooLarge for the memory budget); the rows' reads throw the rest.
    RenderedImage renderInBands(const imaging::Image& image, const DavurodEngine& engine,
                                const std::optional<imaging::Image>& reference = std::nullopt,
                                std::stop_token stop = {}, int bandRows = 0) const;
    // Rows per band of renderInBands: about four megapixels, at least 128 rows (or the whole
    // height), never more than tileRows.
    static int streamBandRows(int width, int height, bool deep, double budget);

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

    // The file an export to `destination` writes: the destination itself, or, when a save of
    // the photograph `source` in place finds a symbolic link of the user's own at its name, the
    // file that link names (platform::ownLinkTarget). Any other link at the destination, and
    // one another user planted in a shared folder, is refused: throws
    // ImageIOError::linkAtDestination naming it, and nothing is written through it.
    static std::filesystem::path writtenFile(const std::filesystem::path& destination,
                                             const std::filesystem::path& source);

    // Encodes the image into a hidden temporary file beside writtenFile(url, source.url) with
    // the source's metadata when asked for, then without it if the encoder refuses it, then for
    // HEIC without the program's mark; a failed write ends the export there. The complete file
    // is synced, the destination checked, and the file renamed into place, replacing only what
    // was checked: a symbolic link found at the name then, however late it appeared, fails the
    // write (linkAtDestination), and the rename never writes through one. A replaced file keeps
    // its permissions. Every failure leaves the destination as it was and no temporary file
    // behind.
    // With `folder` (a descriptor of the destination's folder opened without following links,
    // platform::openFolderWithoutLinks), the file is made and renamed in that folder and
    // nothing standing at the destination's name is followed: anything there but a regular
    // file is refused, and a link that appears after the checks is replaced, not written
    // through. The folder is then not created.
    // Throws ImageIOError (writeFailed, linkAtDestination, formatMismatch), or
    // std::filesystem::filesystem_error when the destination's folder cannot be created.
    std::vector<ExportWarning> write(const RenderedImage& image, int folder = -1) const;

    // What every render of the target starts from: the image in the output space and depth,
    // flattened and dithered as the target asks, and the context it renders on.
    struct Prepared {
        std::string name;
        int width = 0;
        int height = 0;
        bool deep = false;
        bool flatten = false;
        imaging::PixelFormat format = imaging::PixelFormat::RGBA8;
        RenderedAlpha alpha = RenderedAlpha::none;
        color::ColorSpacePtr space;
        imaging::Image encoded;
        std::shared_ptr<const imaging::Context> context;
    };
    Prepared prepare(const imaging::Image& image, const DavurodEngine& engine) const;
    // The reference in the render's space and alpha.
    static std::optional<imaging::Image> expectedReference(const std::optional<imaging::Image>& reference,
                                                           const Prepared& prepared);
};

}  // namespace zr::engine
