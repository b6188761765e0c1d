#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "cli/ProcessRun.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "platform/DescribeError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/PixelMemory.h"
#include "engine/export/ExportOptions.h"
#include "session/DavurodSession.h"
#include "session/Runtime.h"
#include "settings/StickyTaste.h"

namespace zr::cli {

namespace fs = std::filesystem;

namespace {

// With diagnostics on, the wall and processor seconds of each step of one photograph and the
// pixel memory it mapped afresh (faulted in and cleared, a large cost on virtual machines): where
// a run's time goes, read from outside without a profiler.
class StepLog {
public:
    void step(const char* name) {
        const Mark now = mark();
        char part[128];
        std::snprintf(part, sizeof part, "%s%s %.3f s (cpu %.3f s, fresh %.0f MB)", line_.empty() ? "" : ", ", name,
                      now.wall - last_.wall, now.cpu - last_.cpu, double(now.fresh - last_.fresh) / 1e6);
        line_ += part;
        last_ = now;
    }
    ~StepLog() {
        if (platform::diagnosticsEnabled() && !line_.empty()) platform::writeDiagnosticLine("process: " + line_);
    }

private:
    struct Mark {
        double wall, cpu;
        std::size_t fresh;
    };
    static Mark mark() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                seconds(usage.ru_utime) + seconds(usage.ru_stime), imaging::freshPixelBytes()};
    }
    Mark last_ = mark();
    std::string line_;
};

}  // namespace

bool processImage(const PhotographJob& job, const PrintLine& print, session::Runtime& runtime) {
    const auto started = std::chrono::steady_clock::now();
    const std::string position = std::to_string(job.index + 1) + "/" + std::to_string(job.count);
    bool done = false;
    StepLog steps;
    try {
        session::SessionOptions sessionOptions = runtime.sessionOptions();
        sessionOptions.releaseCachesBeforeExport = true;
        const auto session = session::DavurodSession::open(job.url, job.engine, runtime.looks(), sessionOptions);
        steps.step("load and analysis");

        // What loading and analysis freed on the heap stays resident until handed back, under the
        // builds' peak.
        ::malloc_trim(0);
        // The measurement build's later stages peak with the detection blurs held for the export's
        // build: that build blurs again instead.
        session->state().builder->setDetectionBlursSingleUse(true);
        // Each build analyses dodge and burn once; held, the analysis sits under the later stages' peak.
        session->state().builder->setDodgeAnalysisSingleUse(true);
        const settings::DavurodSettings settings =
            job.explicitSettings ? *job.explicitSettings
                                 : settings::StickyTaste::withTaste(session->autoSettingsWithRecovery(), job.taste);
        steps.step("automatic settings");
        // The export build reuses detection and what follows the analysis alone; the rest of the
        // measurement's stages would only add to its peak.
        session->state().builder->releaseCaches(corrections::CorrectionBuilder::Release::allButAnalysisCaches);
        session->state().builder->setHealCachesSingleUse(true);
        // What the measurement's stages freed stays in the layer's pool for the export's build and
        // render, which take it before any fresh page (emptied here, the pool's pages were faulted
        // in and cleared again, about 6 % of the run's CPU, and the run's peak is the
        // measurement build's either way). What it freed on the heap goes back now.
        ::malloc_trim(0);

        const engine::ExportOptions options = job.destination.options(job.request.exportOptions, job.count);
        const engine::ResolvedExport resolved = engine::resolve(options, session->source());
        const fs::path target = job.destination.target(job.url, job.count, resolved.fileExtension);
        session->exportTo(settings, target, options);
        steps.step("export build and export");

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
