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

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::shared_ptr<const detail::LoadedModels> load(std::filesystem::path modelFolder,
                                                 std::filesystem::path cascadeFolder) {
    // OpenCV 4.6 has no hook for its log lines: silence them; its errors reach the engine
    // log through the exceptions we catch.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    auto models = std::make_shared<detail::LoadedModels>();
    auto start = std::chrono::steady_clock::now();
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
    models->times.loaded = models->canDetect() && models->frontal && models->profile;
    return models;
}

struct Registry {
    std::mutex lock;
    std::map<std::pair<std::filesystem::path, std::filesystem::path>,
             std::shared_future<std::shared_ptr<const detail::LoadedModels>>>
        loads;
};

Registry& registry() {
    static Registry* r = new Registry;  // outlives the threads that may still be loading at exit
    return *r;
}

std::shared_future<std::shared_ptr<const detail::LoadedModels>> start(std::filesystem::path modelFolder,
                                                                      std::filesystem::path cascadeFolder) {
    if (modelFolder.empty()) modelFolder = defaultModelFolder();
    if (cascadeFolder.empty()) cascadeFolder = defaultCascadeFolder();
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto key = std::make_pair(modelFolder, cascadeFolder);
    auto it = r.loads.find(key);
    if (it != r.loads.end()) return it->second;
    auto future = std::async(std::launch::async, load, modelFolder, cascadeFolder).share();
    r.loads.emplace(key, future);
    return future;
}

}  // namespace

std::filesystem::path defaultModelFolder() {
    const auto exe = executableFolder();
    const auto installed = exe / ".." / "share" / "zorvika-davurod" / "models";
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    return exe / "models";
}

std::filesystem::path defaultCascadeFolder() { return "/usr/share/opencv4/haarcascades"; }

void preloadFaceModels(const std::filesystem::path& modelFolder, const std::filesystem::path& cascadeFolder) {
    start(modelFolder, cascadeFolder);
}

void finishFaceModelLoads() {
    std::vector<std::shared_future<std::shared_ptr<const detail::LoadedModels>>> pending;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        for (const auto& [folders, load] : r.loads) pending.push_back(load);
    }
    for (const auto& load : pending) load.wait();
}

int faceModelLoadsRunning() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    int running = 0;
    for (const auto& [folders, load] : r.loads)
        running += load.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    return running;
}

FaceModelLoadTimes faceModelLoadTimes(const std::filesystem::path& modelFolder,
                                      const std::filesystem::path& cascadeFolder) {
    return detail::loadedModels(modelFolder, cascadeFolder)->times;
}

FaceModelLoadTimes measureFaceModelLoad(const std::filesystem::path& modelFolder,
                                        const std::filesystem::path& cascadeFolder) {
    return load(modelFolder.empty() ? defaultModelFolder() : modelFolder,
                cascadeFolder.empty() ? defaultCascadeFolder() : cascadeFolder)
        ->times;
}

namespace detail {

std::shared_ptr<const LoadedModels> loadedModels(const std::filesystem::path& modelFolder,
                                                 const std::filesystem::path& cascadeFolder) {
    return start(modelFolder, cascadeFolder).get();
}

}  // namespace detail

}  // namespace zr::vision
