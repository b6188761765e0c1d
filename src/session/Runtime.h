#pragma once
// The process's state in one owner: the engine with the caches kept per engine, the look
// library, the preset store, the interactive lane, the batch memory gate and the face-model
// loads. The command line builds one in main and the application will build one; everything
// below takes what it needs from here as an argument.
//
// Ending runs in an order that has crashed when left to the statics: the face-model loads are
// waited for (a photograph that fails at once ends the run while they still load), the lane is
// closed and joined, then the caches are cleared before the engine goes; the detector and the
// pool of planner arrays go last (an array still held elsewhere keeps its pool).
#include <memory>
#include <mutex>

#include "session/DavurodSession.h"

namespace zr::corrections {
class PixelBlockPool;
}
namespace zr::engine {
class DavurodEngine;
class OptionalKernelCache;
class PerformanceMonitor;
}  // namespace zr::engine
namespace zr::looks {
class LibraryLookCatalog;
class LookLibrary;
class LookTextureCache;
}  // namespace zr::looks
namespace zr::settings {
class PresetStore;
}
namespace zr::vision {
class FaceDetector;
class FaceModelLoader;
}  // namespace zr::vision
namespace zr::work {
class BatchMemoryGate;
class WorkQueue;
}  // namespace zr::work

namespace zr::session {

class Runtime {
public:
    // The program's: the engine on the built-in kernels, the looks
    // of the program's resources and the user's folder, the presets of the application folder.
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime alive in this process, if any (the newest, when several are).
    static Runtime* current();

    // Made on first use (a verb that needs none never starts it); null when it cannot be made.
    const std::shared_ptr<engine::DavurodEngine>& engine();
    engine::OptionalKernelCache& optionalKernels() { return *optionalKernels_; }
    looks::LookTextureCache& lookTextures() { return *lookTextures_; }
    looks::LookLibrary& looks() { return *looks_; }
    // The look chooser's entries, over this runtime's library.
    looks::LibraryLookCatalog& lookCatalog() { return *lookCatalog_; }
    settings::PresetStore& presets() { return *presets_; }
    work::WorkQueue& interactiveLane() { return *interactiveLane_; }
    work::BatchMemoryGate& memoryGate() { return *memoryGate_; }
    // The loads of the face models, ended first when the runtime ends.
    const std::shared_ptr<vision::FaceModelLoader>& faceModels() const { return faceModels_; }
    // The kept large arrays of the heal planner; handed to each session's builder.
    const std::shared_ptr<corrections::PixelBlockPool>& pixelBlocks() const { return pixelBlocks_; }
    // The program's detector on this runtime's models, made on first use (its models start
    // loading then); safe for several sessions at once.
    const std::shared_ptr<vision::FaceDetector>& faceDetector();

    // How smoothly the windowed application runs (ZR_PERF read when the runtime is made); main
    // thread only.
    engine::PerformanceMonitor& performance() { return *performance_; }

    // Options for a session on this runtime: its caches.
    SessionOptions sessionOptions();
    // Opens a photograph on this runtime's engine, looks and caches.
    std::shared_ptr<DavurodSession> open(const std::filesystem::path& url);

private:
    // Declared in the order they are made; the destructor ends them explicitly first.
    std::shared_ptr<vision::FaceModelLoader> faceModels_;
    std::once_flag faceDetectorMade_;
    std::shared_ptr<vision::FaceDetector> faceDetector_;
    std::once_flag engineMade_;
    std::shared_ptr<engine::DavurodEngine> engine_;
    std::shared_ptr<corrections::PixelBlockPool> pixelBlocks_;
    std::unique_ptr<engine::OptionalKernelCache> optionalKernels_;
    std::shared_ptr<looks::LookTextureCache> lookTextures_;
    std::unique_ptr<looks::LookLibrary> looks_;
    std::unique_ptr<looks::LibraryLookCatalog> lookCatalog_;
    std::unique_ptr<settings::PresetStore> presets_;
    std::unique_ptr<work::BatchMemoryGate> memoryGate_;
    std::unique_ptr<work::WorkQueue> interactiveLane_;
    std::unique_ptr<engine::PerformanceMonitor> performance_;
    Runtime* previous_ = nullptr;
};

}  // namespace zr::session
