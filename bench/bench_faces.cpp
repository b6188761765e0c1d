// Faces and the person matte, each step against the floor F measured in the same run (the
// decode and re-encode of a 6000 × 4000 JPEG portrait with libjpeg-turbo):
// - the one-time loads (learned detector, HOG detector, 68-point model, cascades) and the part of them that the
//   load of the first photograph does not hide (budget 0.5 F on 8 cores, 1.5 F on 2);
// - on the 6000 × 4000 portrait: the detection bitmap's render, the learned detector's scans,
//   the landmark fits, the matte, and the whole of detectFaces (face finding: budget 0.2 F);
// - on a faceless 6000 × 4000 photograph (coffee.png scaled up): every pass of the miss path
//   (main with its upsampled scan and cascades, grey margin, both quarter turns), the matte,
//   and the whole, which must leave the analysis within its row (2 F on 8 cores, 5 F on 2);
// - the portrait turned −45°: what that adds to the upright portrait's detectFaces (budget
//   0.5 F).
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <cmath>
#include <map>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"
#include "platform/vision/FaceDetector.h"
#include "platform/vision/FaceModels.h"
#include "platform/vision/PersonSegmentation.h"
#include "support/TestKernelSource.h"

namespace {

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::bench;
using Clock = std::chrono::steady_clock;

double floorSeconds = 0;
// Best (smallest) seconds of each step over the runs.
std::map<std::string, double> best;
std::vector<std::string> order;

void keep(const std::string& name, double seconds) {
    auto [it, fresh] = best.try_emplace(name, seconds);
    if (fresh)
        order.push_back(name);
    else
        it->second = std::min(it->second, seconds);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor seconds of the whole process (every thread): on a machine shared with other work
// the wall time of parallel steps stretches; this divided by the cores is what they would take
// with the machine to themselves.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
std::map<std::string, double> bestCpu;

// Only the context and the resize are used: the stand-in kernels do.
engine::DavurodEngine& benchEngine() {
    static engine::DavurodEngine e(engine::test::makeTestKernelSource());
    return e;
}

imaging::Context& floatContext() {
    static imaging::Context c([] {
        imaging::ContextOptions o;
        o.name = "bench";
        return o;
    }());
    return c;
}

// The photographs, decoded and held as float pixels so that no step times their decode.
imaging::Image portraitImage, coffeeImage;
vision::RgbBitmap view(const analysis::DetectionBitmap& b) {
    return {b.rgb.data(), b.width, b.height, std::size_t(b.width) * 3, 3};
}

// Our own copy of the portrait: other benchmark programs running at the same time remove the
// shared one when they end.
std::vector<std::uint8_t> portraitBytes;
fs::path portraitCopy;

void prepare() {
    portraitBytes = readFile(portrait());
    portraitCopy = fs::temp_directory_path() / ("zr-bench-faces-" + std::to_string(::getpid()) + ".jpg");
    {
        std::ofstream out(portraitCopy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(portraitBytes.data()), std::streamsize(portraitBytes.size()));
    }
    auto& context = floatContext();
    portraitImage = context.materialize(engine::LoadedImage::load(portraitCopy).image, imaging::PixelFormat::RGBAf);
    const char* fixtures = std::getenv("ZR_FIXTURES");
    const fs::path coffee = fs::path(fixtures ? fixtures : ZR_PORTRAIT_FIXTURES) / "coffee.png";
    const auto small = engine::LoadedImage::load(coffee).image;
    coffeeImage = context.materialize(engine::ImageOps::resize(small, kPortraitWidth, kPortraitHeight),
                                      imaging::PixelFormat::RGBAf);
    analysis::prepareFaceDetection();
    vision::FaceModelLoader::shared()->loadTimes();  // the process's models, loaded before anything is timed
}

void BM_ModelLoads(benchmark::State& state) {
    for (auto _ : state) {
        const auto t = vision::measureFaceModelLoad();
        keep("load: learned detector", t.learned);
        keep("load: HOG detector", t.detector);
        keep("load: 68-point model", t.predictor);
        keep("load: cascades", t.cascades);
        keep("load: all", t.learned + t.detector + t.predictor + t.cascades);
    }
}

// A new process: the models load on their own thread while the photograph loads into the
// working space; what is left after the photograph is in is what the budget counts.
void BM_ModelLoadsBesideThePhotograph(benchmark::State& state) {
    std::vector<float> pixels(std::size_t(kPortraitWidth) * kPortraitHeight * 4);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto models = std::async(std::launch::async, [] { return vision::measureFaceModelLoad(); });
        const auto loaded = engine::LoadedImage::load(portraitCopy);
        floatContext().render(loaded.image, imaging::Rect(0, 0, kPortraitWidth, kPortraitHeight),
                              imaging::PixelFormat::RGBAf, std::size_t(kPortraitWidth) * 16, pixels.data());
        const double photo = secondsSince(start);
        models.get();
        const double all = secondsSince(start);
        keep("photograph load beside the models", photo);
        keep("models not hidden by the photograph's load", std::max(0.0, all - photo));
    }
}

analysis::DetectionBitmap renderTimed(const std::string& name, const imaging::Image& image, int w, int h) {
    const auto start = Clock::now();
    auto bitmap = analysis::renderDetectionBitmap(image, benchEngine(), w, h);
    keep(name, secondsSince(start));
    if (!bitmap) throw std::runtime_error("detection bitmap not rendered");
    return std::move(*bitmap);
}

std::vector<vision::FaceObservation> detectTimed(const std::string& name, const analysis::DetectionBitmap& b,
                                                 vision::DetectionPass pass) {
    static const auto detector = vision::makeFaceDetector();
    const auto start = Clock::now();
    auto faces = detector->detectFaces(view(b), pass);
    keep(name, secondsSince(start));
    const auto t = vision::lastDetectionTimings();
    keep(name + ": learned detector's scans", t.learned);
    keep(name + ": first HOG scan", t.firstScan);
    if (pass == vision::DetectionPass::Main) {
        keep(name + ": upsampled HOG scan", t.upsampledScan);
        keep(name + ": tilted HOG scans", t.tiltedScans);
        keep(name + ": cascades", t.cascades);
    }
    keep(name + ": landmark fits and checks", t.fits);
    return faces;
}

void BM_Portrait(benchmark::State& state) {
    const auto size = analysis::detectionSize(kPortraitWidth, kPortraitHeight);
    for (auto _ : state) {
        const auto bitmap = renderTimed("portrait: detection bitmap render", portraitImage, size.width, size.height);
        const auto faces = detectTimed("portrait: main pass", bitmap, vision::DetectionPass::Main);
        if (faces.size() != 1) state.SkipWithError("the portrait's face was not found");
        auto start = Clock::now();
        const auto matte = vision::segmentPerson(view(bitmap), faces);
        keep("portrait: matte", secondsSince(start));
        if (!matte) state.SkipWithError("no matte on the portrait");
        start = Clock::now();
        const double cpu0 = cpuSeconds();
        const auto all = analysis::detectFaces(portraitImage, benchEngine());
        keep("portrait: detectFaces, whole", secondsSince(start));
        const double cpu = cpuSeconds() - cpu0;
        if (!bestCpu.count("portrait") || cpu < bestCpu["portrait"]) bestCpu["portrait"] = cpu;
    }
}

// The same portrait turned −45° about its centre on a grey ground (its corners cut off): the
// learned detector finds the face on the bitmap as it is and fits it turned upright. What it
// costs over the upright portrait is what a rolled face adds to the analysis.
imaging::Image turnedPortrait() {
    const double c = std::cos(-std::numbers::pi / 4), s = std::sin(-std::numbers::pi / 4);
    const double cx = kPortraitWidth / 2.0, cy = kPortraitHeight / 2.0;
    const imaging::Affine turn{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
    const imaging::Rect extent(0, 0, kPortraitWidth, kPortraitHeight);
    return floatContext().materialize(
        portraitImage.transformed(turn).compositedOver(imaging::Image::constant(0.5f, 0.5f, 0.5f, 1)).cropped(extent),
        imaging::PixelFormat::RGBAf);
}

void BM_PortraitTurned45(benchmark::State& state) {
    static const imaging::Image turned = turnedPortrait();
    const auto size = analysis::detectionSize(kPortraitWidth, kPortraitHeight);
    for (auto _ : state) {
        const auto bitmap =
            renderTimed("portrait turned −45°: detection bitmap render", turned, size.width, size.height);
        const auto faces = detectTimed("portrait turned −45°: main pass", bitmap, vision::DetectionPass::Main);
        if (faces.size() != 1) state.SkipWithError("the turned portrait's face was not found");
        const auto start = Clock::now();
        const double cpu0 = cpuSeconds();
        const auto all = analysis::detectFaces(turned, benchEngine());
        keep("portrait turned −45°: detectFaces, whole", secondsSince(start));
        const double cpu = cpuSeconds() - cpu0;
        if (!bestCpu.count("turned") || cpu < bestCpu["turned"]) bestCpu["turned"] = cpu;
    }
}

void BM_FacelessMissPath(benchmark::State& state) {
    const auto size = analysis::detectionSize(kPortraitWidth, kPortraitHeight);
    for (auto _ : state) {
        const auto bitmap = renderTimed("faceless: detection bitmap render", coffeeImage, size.width, size.height);
        detectTimed("faceless: main pass", bitmap, vision::DetectionPass::Main);
        auto start = Clock::now();
        const auto padded = analysis::paddedBitmap(bitmap);
        keep("faceless: padded bitmap", secondsSince(start));
        detectTimed("faceless: padded pass", padded, vision::DetectionPass::Padded);
        for (int turn : {1, -1}) {
            const std::string name =
                turn > 0 ? "faceless: turned pass, anticlockwise" : "faceless: turned pass, clockwise";
            start = Clock::now();
            const auto turned = analysis::turnedBitmap(bitmap, turn);
            keep(name + ", bitmap", secondsSince(start));
            detectTimed(name, turned, vision::DetectionPass::Turned);
        }
        start = Clock::now();
        const auto matte = vision::segmentPerson(view(bitmap), {});
        keep("faceless: matte", secondsSince(start));
        start = Clock::now();
        const double cpu0 = cpuSeconds();
        const auto all = analysis::detectFaces(coffeeImage, benchEngine());
        keep("faceless: detectFaces, whole miss path", secondsSince(start));
        const double cpu = cpuSeconds() - cpu0;
        if (!bestCpu.count("miss") || cpu < bestCpu["miss"]) bestCpu["miss"] = cpu;
        if (!all.faces.empty() || all.personMask)
            state.SkipWithError("the faceless photograph found a face or a person");
    }
}

// A 400 × 400 portrait (one of the darker-skin fixtures), found by the program's detector and
// by the HOG detector alone (the learned models left out of its folder), the detector the
// program had before the learned one: face finding there must cost no more than it did.
void BM_SmallPortrait(benchmark::State& state) {
    static const fs::path hogOnly = [] {
        auto folder = fs::temp_directory_path() / ("zr-bench-faces-hog-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(vision::defaultModelFolder()))
            if (entry.path().extension() == ".zrm")
                fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
        return folder;
    }();
    const char* fixtures = std::getenv("ZR_FIXTURES");
    static const auto small = engine::LoadedImage::load(fs::path(fixtures ? fixtures : ZR_PORTRAIT_FIXTURES) /
                                                        "dark_skin_man_graffiti_wall.jpg")
                                  .image;
    static const auto bitmap = analysis::renderDetectionBitmap(small, benchEngine(), 400, 400);
    static const auto learned = vision::makeFaceDetector();
    static const auto hog = vision::makeFaceDetector({hogOnly, {}, std::make_shared<vision::FaceModelLoader>()});
    if (!bitmap) {
        state.SkipWithError("no bitmap of the small portrait");
        return;
    }
    for (auto _ : state) {
        for (const auto& [name, detector] : {std::pair{"400 × 400 portrait: the program's detector", learned},
                                             std::pair{"400 × 400 portrait: HOG alone (the former detector)", hog}}) {
            const auto start = Clock::now();
            const auto faces = detector->detectFaces(view(*bitmap), vision::DetectionPass::Main);
            keep(name, secondsSince(start));
            if (faces.size() != 1) state.SkipWithError("the small portrait's face was not found");
        }
    }
    std::error_code ec;
    fs::remove_all(hogOnly, ec);
}

BENCHMARK(BM_ModelLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ModelLoadsBesideThePhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Portrait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PortraitTurned45)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FacelessMissPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SmallPortrait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const int cores = runBenchmarks(argc, argv, prepare);
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("\nF = %.3f s on %d cores; each step as a share of F (best of the runs):\n", floorSeconds, cores);
        for (const auto& name : order)
            std::printf("  %-58s %8.1f ms = %.3f F\n", name.c_str(), best[name] * 1e3, best[name] / floorSeconds);
        const double startBudget = cores >= 8 ? 0.5 : 1.5;
        const double analysisBudget = cores >= 8 ? 2.0 : 5.0;
        if (best.count("models not hidden by the photograph's load"))
            std::printf("start-up not hidden by the load: %.3f F (budget %.1f F on %d cores)\n",
                        best["models not hidden by the photograph's load"] / floorSeconds, startBudget, cores);
        if (best.count("faceless: detectFaces, whole miss path"))
            std::printf(
                "faceless miss path, whole: %.3f F of the analysis row's %.1f F on %d cores "
                "(processor time %.3f s, %.3f F spread over the cores)\n",
                best["faceless: detectFaces, whole miss path"] / floorSeconds, analysisBudget, cores, bestCpu["miss"],
                bestCpu["miss"] / cores / floorSeconds);
        if (best.count("portrait turned −45°: detectFaces, whole") && best.count("portrait: detectFaces, whole"))
            std::printf(
                "a face rolled 45° adds %.3f F to detectFaces (budget 0.5 F; processor time %+.3f s, %+.3f F "
                "spread over the cores)\n",
                (best["portrait turned −45°: detectFaces, whole"] - best["portrait: detectFaces, whole"]) /
                    floorSeconds,
                bestCpu["turned"] - bestCpu["portrait"],
                (bestCpu["turned"] - bestCpu["portrait"]) / cores / floorSeconds);
        if (best.count("portrait: main pass"))
            std::printf("portrait face finding (main pass): %.3f F (budget 0.2 F)\n",
                        best["portrait: main pass"] / floorSeconds);
        if (best.count("portrait: detectFaces, whole"))
            std::printf(
                "portrait detectFaces, whole: %.3f F of the analysis row's %.1f F on %d cores "
                "(processor time %.3f s, %.3f F spread over the cores)\n",
                best["portrait: detectFaces, whole"] / floorSeconds, analysisBudget, cores, bestCpu["portrait"],
                bestCpu["portrait"] / cores / floorSeconds);
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) > 0)
            std::printf("load average during the run: %.1f (other work on the machine stretches parallel steps)\n",
                        load[0]);
    }
    std::error_code ec;
    fs::remove(portraitCopy, ec);
    return 0;
}
