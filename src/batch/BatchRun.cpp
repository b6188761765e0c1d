/*
 * Turns the choices frozen in a run into two answers for one photograph: the settings it is
 * retouched with and the file it is written to. The first answer changes nothing in the run. The
 * second may claim a name in the run's namer, so its result depends on the names claimed before
 * it.
 */
#include "batch/BatchRun.h"

#include <algorithm>
#include <string>

namespace zr::batch {

BatchDavurod BatchRun::davurod(const std::optional<settings::DavurodSettings>& photoSettings) const {
    std::vector<settings::DavurodPreset> presets;
    if (preset) presets.push_back(*preset);
    const settings::DavurodPlan plan = options.source.resolvePlan(photoSettings, newPhotos, presets);
    BatchDavurod result;
    result.settings = plan.settings;
    // An automatic plan takes master and mix from the user's taste, replacing whatever the plan
    // held for these two.
    if (plan.automatic) {
        result.settings.master = taste.master;
        result.settings.mix = taste.mix;
    }
    result.automatic = plan.automatic;
    const bool perPhoto = options.source.kind() == settings::BatchDavurodSource::Kind::perPhoto;
    // Depends on the missing settings alone, whatever the plan says about automatic.
    result.firstOpen = perPhoto && !photoSettings;
    result.adoptsPending = perPhoto && plan.automatic;
    return result;
}

std::optional<BatchTarget> BatchRun::target(const std::filesystem::path& source,
                                            std::optional<engine::ExportFormat> inPlaceFormat) {
    const std::string base = source.stem().string();
    // The higher quality wins: an export quality of 0.8 becomes 0.95, while 0.98 stays.
    const double quality = std::max(replacementQuality, exportOptions.jpegQuality);
    // What replacing an original writes: the source's own depth, profile and metadata.
    const auto replacement = [&](engine::ExportFormat format) {
        engine::ExportOptions written;
        written.format = format;
        written.bitDepth = engine::ExportBitDepth::automatic;
        written.jpegQuality = quality;
        written.colorSpace = engine::ExportColorSpace::original;
        written.keepMetadata = true;
        return written;
    };

    std::filesystem::path folder;
    switch (options.destination) {
        case BatchDestination::replaceOriginal:
            // The result goes to the source path itself, so no name is claimed.
            if (inPlaceFormat) return BatchTarget{source, replacement(*inPlaceFormat), false};
            return BatchTarget{namer.uniqueURL(source.parent_path(), base + sideCopySuffix, "tif"),
                               replacement(engine::ExportFormat::tiff), true};
        case BatchDestination::besideOriginal:
            folder = source.parent_path();
            break;
        case BatchDestination::folder:
            // Leaves before the namer is asked, so a refused photograph uses up no name.
            if (!options.folderPath) return std::nullopt;
            folder = std::filesystem::path(*options.folderPath);
            break;
    }

    std::string sourceExtension = source.extension().string();
    if (!sourceExtension.empty()) sourceExtension.erase(0, 1);
    const std::string type = engine::fileTypeFromExtension(sourceExtension).value_or("public.data");
    const engine::ExportFormat format = engine::resolveFormat(type, exportOptions.format);
    const std::string extension = engine::outputExtension(sourceExtension, type, format);

    BatchTarget target;
    target.destination = namer.uniqueURL(folder, base + options.fileNameSuffix(), extension);
    target.exportOptions = exportOptions;
    // The copied options still hold the user's choice; the resolved format replaces it so that the
    // content matches the extension chosen above.
    target.exportOptions.format = format;
    return target;
}

}  // namespace zr::batch
