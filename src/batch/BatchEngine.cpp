/*
 * Connects the batch to the retouch engine by forwarding each question to the engine, export or
 * session code. The engine pointer may be null: clearing caches then does nothing, while the
 * parallelism planner is handed the null pointer as it is.
 */
#include "batch/BatchEngine.h"

#include "desktop/LocalizedText.h"
#include "engine/DavurodEngine.h"
#include "engine/export/InPlaceSaving.h"

namespace zr::batch {

DavurodBatchEngine::DavurodBatchEngine(std::shared_ptr<engine::DavurodEngine> engine, std::string creationError)
    : engine_(std::move(engine)), creationError_(std::move(creationError)) {}

std::string DavurodBatchEngine::unavailableReason() const {
    // An empty failure text would leave the person with a failed photograph and no reason.
    if (!creationError_.empty()) return creationError_;
    return desktop::localizedText("Обработка изображений недоступна на этом компьютере").toStdString();
}

std::optional<engine::ExportFormat> DavurodBatchEngine::inPlaceFormat(const std::filesystem::path& file) {
    return engine::inPlaceFormat(file);
}

void DavurodBatchEngine::clearCaches() {
    if (engine_) engine_->clearCaches();
}

// Transient GPU errors count along with memory pressure, so either one brings the run down to one
// job at a time.
bool DavurodBatchEngine::isMemoryFailure(const std::exception_ptr& error) {
    return session::isMemoryPressureFailure(error) || engine::DavurodEngine::isTransientGPUError(error);
}

session::BatchWeight DavurodBatchEngine::heaviestWeight(const std::vector<std::filesystem::path>& files) {
    return session::heaviestWeight(files);
}

int DavurodBatchEngine::parallelism(bool throttled, int parallelOption, session::BatchWeight heaviest) {
    return session::planParallelism(engine_.get(), throttled, parallelOption, heaviest);
}

}  // namespace zr::batch
