#include <chrono>
#include <cstdio>

#include "cli/ProcessRun.h"
#include "engine/DavurodEngine.h"
#include "platform/DescribeError.h"
#include "engine/export/ExportOptions.h"
#include "looks/LookLibrary.h"
#include "session/DavurodSession.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

std::string extensionOf(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

}  // namespace

bool processImage(const PhotographJob& job, const PrintLine& print) {
    const auto started = std::chrono::steady_clock::now();
    const std::string position = std::to_string(job.index + 1) + "/" + std::to_string(job.count);
    const CommandLineRequest& request = job.request;
    bool done = false;
    try {
        const auto session = session::DavurodSession::open(job.url, job.engine, looks::LookLibrary::shared());

        settings::DavurodSettings settings;
        if (job.explicitSettings) {
            settings = *job.explicitSettings;
        } else {
            settings = session->autoSettingsWithRecovery();
            settings.master = job.taste.master;
            settings.mix = job.taste.mix;
        }

        const fs::path folder = request.output ? *request.output : job.url.parent_path();
        const bool outputIsFile = request.output && !request.output->extension().empty() && job.count == 1;
        engine::ExportOptions options = request.exportOptions;
        if (!request.overwrite && outputIsFile && options.format == engine::ExportFormat::original) {
            if (auto named = engine::formatFromFileExtension(extensionOf(*request.output))) options.format = *named;
        }
        const engine::ResolvedExport resolved = engine::resolve(options, session->source());
        std::string name = job.url.stem().string();
        if (!request.suffix.empty()) {
            name += request.suffix;
        } else if (!request.output && !request.overwrite) {
            name += " Zorvika";
        }
        fs::path target;
        if (request.overwrite) {
            target = job.url;
        } else if (outputIsFile) {
            target = *request.output;
        } else {
            target = job.namer.uniqueURL(folder, name, resolved.fileExtension);
        }
        session->exportTo(settings, target, options);

        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto analysis = session->state().analysis;
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.2f", seconds);
        print("DONE " + position + " " + timing + "s faces=" + std::to_string(analysis->faces.size()) +
              " work=" + std::to_string(static_cast<long long>(analysis->workSize.width)) + "x" +
              std::to_string(static_cast<long long>(analysis->workSize.height)) + " " + target.string());
        done = true;
    } catch (const std::exception&) {
        print("ERROR " + position + " " + job.url.string() + " " + platform::userMessage());
    }
    job.engine->clearCaches();
    return done;
}

}  // namespace zr::cli
