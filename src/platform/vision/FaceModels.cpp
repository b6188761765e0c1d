/*
 * Loads the face models from a model folder and a cascade folder on background threads, and shares
 * one result per pair of folders. A request goes through start(), which fills in default folders,
 * then finds or launches the load under lock_ and hands back its shared future; models() and
 * loadTimes() wait on that future, while preload() doesn't. A model that cannot be read is logged
 * and left null, so users of a LoadedModels must check each pointer. The destructor waits for
 * loads still running.
 */
#include "platform/vision/FaceModels.h"

#include <opencv2/core/utils/logger.hpp>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/vision/VisionError.h"
#include "platform/vision/detail/LoadedModels.h"

namespace zr::vision {

namespace {

// Linux's /proc/self/exe links to the running binary, so the result doesn't depend on the
// directory the program was started from. If the link can't be read, the current directory stands
// in.
std::filesystem::path executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each stage catches its own failure, so one bad file doesn't cost the other models. The clock
// restarts before each stage, and a failed attempt is timed too.
std::shared_ptr<const detail::LoadedModels> load(std::filesystem::path modelFolder,
                                                 std::filesystem::path cascadeFolder) {
    // OpenCV 4.6 has no hook for its log lines: silence them; its errors reach the engine
    // log through the exceptions we catch.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    auto models = std::make_shared<detail::LoadedModels>();
    auto start = std::chrono::steady_clock::now();
    try {
        models->front = std::make_unique<detail::LearnedFaceModel>(modelFolder / detail::kFrontModelFileName, 128);
        models->back = std::make_unique<detail::LearnedFaceModel>(modelFolder / detail::kBackModelFileName, 256);
    } catch (const VisionError& e) {
        // The learned models count only as a pair: if the second fails after the first loaded, the
        // first is dropped.
        models->front.reset();
        visionLog(std::string("faces: no learned face detector (") + e.what() + ")");
    }
    models->times.learned = secondsSince(start);
    start = std::chrono::steady_clock::now();
    try {
        models->detector =
            std::make_unique<detail::HogDetector>(detail::readCompactDetector(modelFolder / detail::kDetectorFileName));
    } catch (const VisionError& e) {
        visionLog(std::string("faces: no face detector (") + e.what() + ")");
    }
    models->times.detector = secondsSince(start);
    start = std::chrono::steady_clock::now();
    try {
        models->predictor = std::make_unique<dlib::shape_predictor>(
            detail::readCompactPredictor(modelFolder / detail::kPredictorFileName));
    } catch (const VisionError& e) {
        visionLog(std::string("faces: no landmark model (") + e.what() + ")");
    } catch (const std::bad_alloc&) {
        visionLog("faces: no landmark model (out of memory)");
    }
    models->times.predictor = secondsSince(start);
    start = std::chrono::steady_clock::now();
    auto loadCascade = [&](const char* name) -> std::unique_ptr<cv::CascadeClassifier> {
        try {
            auto c = std::make_unique<cv::CascadeClassifier>();
            if (c->load((cascadeFolder / name).string())) return c;
            visionLog(std::string("faces: cascade missing: ") + (cascadeFolder / name).string());
        } catch (const cv::Exception& e) {
            visionLog(std::string("faces: cascade unreadable: ") + e.what());
        }
        return nullptr;
    };
    models->frontal = loadCascade("haarcascade_frontalface_default.xml");
    models->profile = loadCascade("haarcascade_profileface.xml");
    models->times.cascades = secondsSince(start);
    // True only when every model is there; a single missing cascade makes it false though the rest
    // are usable.
    models->times.loaded = models->learned() && models->detector && models->predictor && models->frontal && models->profile;
    return models;
}

}  // namespace

// A program in /usr/bin looks under /usr/bin/../share, normalised to /usr/share; if that is no
// directory, it uses "models" beside the binary.
std::filesystem::path defaultModelFolder() {
    const auto exe = executableFolder();
    const auto installed = exe / ".." / "share" / "zorvika-davurod" / "models";
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    return exe / "models";
}

std::filesystem::path defaultCascadeFolder() { return "/usr/share/opencv4/haarcascades"; }

FaceModelLoader::~FaceModelLoader() { finish(); }

// The pointer is never deleted, so this loader's destructor doesn't run at exit; waiting for its
// loads takes a call to finish().
const std::shared_ptr<FaceModelLoader>& FaceModelLoader::shared() {
    // Outlives the threads that may still be loading at exit.
    static auto* loader = new std::shared_ptr<FaceModelLoader>(std::make_shared<FaceModelLoader>());
    return *loader;
}

FaceModelLoader::Load FaceModelLoader::start(std::filesystem::path modelFolder, std::filesystem::path cascadeFolder) {
    // Defaults are filled in before the key is made, so an empty path and the default folder
    // spelled out share one load.
    if (modelFolder.empty()) modelFolder = defaultModelFolder();
    if (cascadeFolder.empty()) cascadeFolder = defaultCascadeFolder();
    std::lock_guard guard(lock_);
    auto key = std::make_pair(modelFolder, cascadeFolder);
    auto it = loads_.find(key);
    if (it != loads_.end()) return it->second;
    // Launched with lock_ held, so two callers with the same folders can't both start a load.
    auto future = std::async(std::launch::async, load, modelFolder, cascadeFolder).share();
    loads_.emplace(key, future);
    return future;
}

void FaceModelLoader::preload(const std::filesystem::path& modelFolder, const std::filesystem::path& cascadeFolder) {
    // Dropping the returned future doesn't block, because loads_ keeps another copy.
    start(modelFolder, cascadeFolder);
}

std::shared_ptr<const detail::LoadedModels> FaceModelLoader::models(const std::filesystem::path& modelFolder,
                                                                    const std::filesystem::path& cascadeFolder) {
    return start(modelFolder, cascadeFolder).get();
}

FaceModelLoadTimes FaceModelLoader::loadTimes(const std::filesystem::path& modelFolder,
                                              const std::filesystem::path& cascadeFolder) {
    return models(modelFolder, cascadeFolder)->times;
}

void FaceModelLoader::finish() {
    std::vector<Load> pending;
    {
        // Futures are copied under the lock and waited on outside it, so other threads can still
        // call start() meanwhile. Loads begun after the copy aren't waited for.
        std::lock_guard guard(lock_);
        for (const auto& [folders, load] : loads_) pending.push_back(load);
    }
    for (const auto& load : pending) load.wait();
}

int FaceModelLoader::running() const {
    std::lock_guard guard(lock_);
    int running = 0;
    // A zero wait only polls: with three loads and one ready, this gives 2.
    for (const auto& [folders, load] : loads_)
        running += load.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    return running;
}

// Calls load() directly on the calling thread, past the cache, so each call measures a fresh load
// and then discards the models.
FaceModelLoadTimes measureFaceModelLoad(const std::filesystem::path& modelFolder,
                                        const std::filesystem::path& cascadeFolder) {
    return load(modelFolder.empty() ? defaultModelFolder() : modelFolder,
                cascadeFolder.empty() ? defaultCascadeFolder() : cascadeFolder)
        ->times;
}

}  // namespace zr::vision
