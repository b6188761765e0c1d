#pragma once
// The face models, loaded on their own thread so that loading runs beside the decode of the
// first photograph. A FaceModelLoader owns the loads it started; its owner (the runtime) ends
// them before the libraries' statics go.
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace zr::vision {

namespace detail {
struct LoadedModels;
}

struct FaceModelLoadTimes {
    double learned = 0;    // seconds: the learned detector's two models
    double detector = 0;   // HOG detector
    double predictor = 0;  // 68-point shape predictor
    double cascades = 0;   // OpenCV frontal and profile cascades
    bool loaded = false;   // every required model is there
};

// The folder the program's compact models are read from: ../share/zorvika-davurod/models
// beside the executable when it exists, else models/ beside the executable.
std::filesystem::path defaultModelFolder();
std::filesystem::path defaultCascadeFolder();

// The models of each pair of folders, loaded once per loader. Any thread.
class FaceModelLoader {
public:
    FaceModelLoader() = default;
    // Waits for every load it started: a load still running while the libraries' statics are
    // torn down calls into destroyed objects.
    ~FaceModelLoader();
    FaceModelLoader(const FaceModelLoader&) = delete;
    FaceModelLoader& operator=(const FaceModelLoader&) = delete;

    // The loader of callers that were given none; never destroyed.
    static const std::shared_ptr<FaceModelLoader>& shared();

    // Starts loading the models of these folders on a thread of their own unless that has been
    // done; returns at once. Empty folders mean the defaults.
    void preload(const std::filesystem::path& modelFolder = {}, const std::filesystem::path& cascadeFolder = {});
    // Waits for the models of these folders (starting their load when needed). Never null;
    // missing parts were logged once.
    std::shared_ptr<const detail::LoadedModels> models(const std::filesystem::path& modelFolder = {},
                                                       const std::filesystem::path& cascadeFolder = {});
    // Waits for the models of these folders and returns how long each took to load.
    FaceModelLoadTimes loadTimes(const std::filesystem::path& modelFolder = {},
                                 const std::filesystem::path& cascadeFolder = {});

    // Waits for every load this loader started.
    void finish();
    // How many loads are still running.
    int running() const;

private:
    using Load = std::shared_future<std::shared_ptr<const detail::LoadedModels>>;
    Load start(std::filesystem::path modelFolder, std::filesystem::path cascadeFolder);

    mutable std::mutex lock_;
    std::map<std::pair<std::filesystem::path, std::filesystem::path>, Load> loads_;
};

// Loads the models anew, apart from any loader's copy, and says how long each took: the
// figure a new process pays once.
FaceModelLoadTimes measureFaceModelLoad(const std::filesystem::path& modelFolder = {},
                                        const std::filesystem::path& cascadeFolder = {});

}  // namespace zr::vision
