#pragma once
// The face models, loaded once per process on their own thread so that loading runs beside
// the decode of the first photograph.
#include <filesystem>

namespace zr::vision {

struct FaceModelLoadTimes {
    double detector = 0;   // seconds: HOG detector
    double predictor = 0;  // 68-point shape predictor
    double cascades = 0;   // OpenCV frontal and profile cascades
    bool loaded = false;   // every required model is there
};

// The folder the program's compact models are read from: ../share/zorvika-davurod/models
// beside the executable when it exists, else models/ beside the executable.
std::filesystem::path defaultModelFolder();
std::filesystem::path defaultCascadeFolder();

// Starts loading the models of these folders on a thread of their own unless that has been
// done; returns at once. Empty folders mean the defaults.
void preloadFaceModels(const std::filesystem::path& modelFolder = {}, const std::filesystem::path& cascadeFolder = {});
// Waits for the models of these folders (starting their load when needed) and returns how
// long each took to load.
FaceModelLoadTimes faceModelLoadTimes(const std::filesystem::path& modelFolder = {},
                                      const std::filesystem::path& cascadeFolder = {});

// Waits for every load this process started. The process calls it before it ends: a load still
// running while the libraries' statics are torn down calls into destroyed objects.
void finishFaceModelLoads();
// How many loads are still running.
int faceModelLoadsRunning();

// Loads the models anew, apart from the process's copy, and says how long each took: the
// figure a new process pays once.
FaceModelLoadTimes measureFaceModelLoad(const std::filesystem::path& modelFolder = {},
                                        const std::filesystem::path& cascadeFolder = {});

}  // namespace zr::vision
