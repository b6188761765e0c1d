#pragma once
// Where a run's photographs are written, shared by every front end that exports several at
// once: the output asked for (a folder, or a file when it has an extension and the run has one
// photograph), the suffix added to each name, writing over the originals, and the namer that
// keeps the run's names apart.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/export/ExportNamer.h"
#include "engine/export/ExportOptions.h"

namespace zr::engine {

struct ExportDestinationRequest {
    std::optional<std::filesystem::path> output;  // none: beside each photograph
    std::string suffix;                           // empty: " Zorvika" when writing beside the photograph
    bool overwrite = false;                       // replace each photograph in place
};

class ExportDestination {
public:
    // `photographs` are the run's sources, never given out as new names.
    ExportDestination(ExportDestinationRequest request, const std::vector<std::filesystem::path>& photographs);

    // Whether the output names one file: it has an extension, is no existing folder, and the
    // run has one photograph.
    bool outputIsFile(std::size_t count) const;
    // The options asked for, with the format the output file's extension names when the
    // output is a file, nothing is overwritten and the format asked for is `original`.
    ExportOptions options(const ExportOptions& asked, std::size_t count) const;
    // The file the photograph `url` of a run of `count` goes to, given the extension its
    // resolved export writes: the photograph itself when overwriting, the output file, or a
    // name unique in the run within the folder. Throws ImageIOError::linkAtDestination for an
    // output folder that is another user's symbolic link (platform::mayFollowLink).
    std::filesystem::path target(const std::filesystem::path& url, std::size_t count, const std::string& fileExtension);

    const ExportDestinationRequest& request() const { return request_; }

private:
    ExportDestinationRequest request_;
    ExportNamer namer_;
};

}  // namespace zr::engine
