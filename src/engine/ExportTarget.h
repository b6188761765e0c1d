#pragma once
// One export: the source, the destination file, the options and what they settle to; and the
// writing of a rendered image into that file.
#include <filesystem>
#include <vector>

#include "engine/ExportOptions.h"
#include "engine/LoadedImage.h"
#include "engine/RenderedImage.h"

namespace zr::engine {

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
    ResolvedExport resolved;    // resolve(options, source)
    // outputColorSpace(options.colorSpace, source): the space the rendered pixels are
    // encoded in; its profile goes into the file when the rendered image carries none.
    color::ColorSpacePtr colorSpace;

    // Encodes the image into a hidden temporary file beside the destination (with the source's
    // metadata when asked for, then without it if the encoder refuses it, then for HEIC
    // without the program's mark), syncs it, checks that the destination may be overwritten
    // and renames it into place. A replaced file keeps its permissions. Every failure leaves
    // the destination as it was and no temporary file behind.
    // Throws ImageIOError (writeFailed, formatMismatch), or std::filesystem::filesystem_error
    // when the destination's folder cannot be created.
    std::vector<ExportWarning> write(const RenderedImage& image) const;
};

}  // namespace zr::engine
