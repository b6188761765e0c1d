#pragma once
// The process verb's inputs: settings asked for on the command line, and the photographs named,
// expanded from folders, sorted and taken once each.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "cli/CommandLineRequest.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"

namespace zr::cli {

struct ProcessInputs {
    std::vector<std::filesystem::path> images;    // supported files, in run order
    std::vector<std::filesystem::path> rejected;  // missing or unsupported inputs, in argument order
};

// `--settings` first (laid over the defaults), then `--preset` (by id or name; "auto" means none),
// else none: automatic settings per photograph. The presets are listed only when a preset is
// named, since reading the folder costs every run. Throws CommandLineRequest::Failure.
using PresetListing = std::function<std::vector<settings::DavurodPreset>()>;
std::optional<settings::DavurodSettings> resolveSettings(const CommandLineRequest& request,
                                                         const PresetListing& listPresets);

// Files as they are, folders by their direct children (hidden ones skipped, unsupported ones
// silently). A file reached twice (directly, through its folder, through a link) is taken once,
// at its first place: files are the same when they are the same file on disk.
ProcessInputs collectInputs(const std::vector<std::filesystem::path>& inputs);

// Stable, by file name in code-point order after canonical composition ("A.jpg" < "a.png" < "b.jpg").
void sortURLsByFileName(std::vector<std::filesystem::path>& list);

}  // namespace zr::cli
