// Export of a 6000 × 4000 portrait against the floor F measured in the same run:
// - rendering (output space, dither, integrity check against a 256-pixel reference), encoding
//   and writing as JPEG, the export share of the end-to-end budget (compose, export rendering,
//   encoding and writing: 2.5 F on 8 cores, 5.5 F on 2; compose is not counted here);
// - writing alone (encoding, metadata, sync and rename) in each format, for comparison;
// - a 512-pixel thumbnail of the JPEG against libjpeg-turbo's full decode: at most a quarter.
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Floor.h"
#include "FloorPortrait.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/export/Thumbnail.h"
#include "engine/export/ExportTarget.h"
#include "platform/imaging/Filters.h"

namespace {

using namespace zr::engine;
using namespace zr::bench;

// The floor F in seconds, read in main after the benchmarks have run. At 0 main skips every ratio
// that divides by it.
double floorSeconds = 0;
// Seconds by label, filled by writeExport. A benchmark left out of the run leaves no entry and so
// no line in the report, and the map prints its lines sorted by label, not in the order they ran.
std::map<std::string, double> writeSeconds;
std::map<std::string, double> exportSeconds;
// The full decode's time, the divisor for the thumbnail's share. 0 means that the benchmark did
// not run.
double decodeSeconds = 0;
double thumbnailSeconds = 0;

// The program's engine once every kernel has its body; until then the same engine with
// stand-ins for the kernels not written yet (an export uses only zr_dither).
std::shared_ptr<DavurodEngine> exportEngine() {
    // Built on the first call and shared by the export benchmarks. exportPortrait asks for it
    // before its timed part, so making the engine is not counted in an export.
    static const std::shared_ptr<DavurodEngine> engine = [] {
        if (auto shared = DavurodEngine::shared()) return shared;
        return std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, test::builtInBodies()));
    }();
    return engine;
}

// Makes the input of the write benchmarks without the engine: the portrait is decoded and widened
// from RGB to opaque RGBA with 8 or 16 bits per component.
RenderedImage renderedPortrait(int bits) {
    Rgb decoded = decodeJpeg(readFile(portrait()));
    RenderedImage image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.bitsPerComponent = bits;
    // The loop below writes four components a pixel with no padding between rows, so a row of 6000
    // pixels takes 24000 bytes at 8 bits and 48000 at 16.
    image.rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel();
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[image.rowBytes * image.height]);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            std::uint8_t v = c < 3 ? decoded.data[i * 3 + c] : 255;
            if (bits == 16) {
                // 257 spreads 8 bits over the whole 16-bit range: 0 stays 0, 128 becomes 32896 and
                // 255 becomes 65535.
                reinterpret_cast<std::uint16_t*>(bytes.get())[i * 4 + c] = static_cast<std::uint16_t>(v * 257);
            } else {
                bytes[i * 4 + c] = v;
            }
        }
    }
    // The new pointer shares ownership with the array's pointer, so the bytes live as long as the
    // image and are still freed as an array.
    image.pixels = std::shared_ptr<const std::uint8_t>(bytes, bytes.get());
    return image;
}

// Times target.write alone. The pixels are made once beforehand and the source is described by
// hand, with just a type and a bit depth, since no photograph is loaded here.
void writeExport(benchmark::State& state, const std::string& label, ExportFormat format, int bits) {
    RenderedImage image = renderedPortrait(bits);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-export";
    std::filesystem::create_directories(folder);
    ExportTarget target;
    target.source.type = imagetype::jpeg;
    target.source.bitDepth = bits;
    target.url = folder / ("portrait." + std::string(defaultExtension(format)));
    target.options.format = format;
    target.options.bitDepth = bits == 16 ? ExportBitDepth::sixteen : ExportBitDepth::eight;
    // resolve takes the options and the source, so both are filled in before it.
    target.resolved = resolve(target.options, target.source);
    writeSeconds[label] = timeIterations(state, [&] { target.write(image); });
    // Megabytes of 10^6 bytes. The size is read from the file the last iteration left, so this
    // must come before the folder is removed.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(target.url)) / 1e6;
    std::filesystem::remove_all(folder);
}

// The loaded portrait exported as the session does it: rendered, checked against the
// reference preview (here stored beforehand, as the session's is), encoded and written.
void exportPortrait(benchmark::State& state, const std::string& label, ExportFormat format, ExportBitDepth depth,
                    bool write, bool inBands = false) {
    const auto engine = exportEngine();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-export";
    std::filesystem::create_directories(folder);
    ExportTarget target;
    target.source = LoadedImage::load(portrait());
    target.url = folder / ("portrait." + std::string(defaultExtension(format)));
    target.options.format = format;
    target.options.bitDepth = depth;
    target.resolved = resolve(target.options, target.source);
    target.colorSpace = outputColorSpace(target.options.colorSpace, target.source);
    // Brings the longer side to 256 pixels: for 6000 × 4000 the scale is 256 / 6000 = 0.0427,
    // which gives about 256 × 171.
    const double scale = 256.0 / std::max(target.source.pixelSize.width, target.source.pixelSize.height);
    // Rendered to pixels here, outside the timed part, so that the iterations compare against a
    // finished reference and do not pay for the scaling.
    const zr::imaging::Image reference = engine->materialize(zr::imaging::lanczosScale(target.source.image, scale),
                                                             zr::imaging::PixelFormat::RGBAh, true);
    exportSeconds[label] = timeIterations(state, [&] {
        // This path writes in every case; the write flag matters just for the whole-image path
        // below.
        if (inBands) {
            // Rendered band by band as the encoder takes the rows, as the session exports.
            target.write(target.renderInBands(target.source.image, *engine, reference));
            return;
        }
        RenderedImage rendered = target.render(target.source.image, *engine, reference);
        if (write) target.write(rendered);
        // Without a write nothing else reads the pixels, so this keeps the compiler from treating
        // the rendering as unused.
        benchmark::DoNotOptimize(rendered.pixels.get());
    });
    std::filesystem::remove_all(folder);
}

void BM_ExportJpeg(benchmark::State& state) {
    exportPortrait(state, "JPEG (render, check, encode, write)", ExportFormat::jpeg, ExportBitDepth::automatic, true);
}
void BM_ExportJpegInBands(benchmark::State& state) {
    exportPortrait(state, "JPEG rendered in bands as it is encoded and written", ExportFormat::jpeg,
                   ExportBitDepth::automatic, true, true);
}
void BM_ExportTiff16InBands(benchmark::State& state) {
    exportPortrait(state, "TIFF 16-bit rendered in bands as it is encoded and written", ExportFormat::tiff,
                   ExportBitDepth::sixteen, true, true);
}
// The same export as BM_ExportJpeg without the write; the difference between the two times is what
// encoding and writing cost.
void BM_ExportRenderJpeg(benchmark::State& state) {
    exportPortrait(state, "JPEG render and check only", ExportFormat::jpeg, ExportBitDepth::automatic, false);
}
void BM_ExportTiff16(benchmark::State& state) {
    exportPortrait(state, "TIFF 16-bit (render, check, encode, write)", ExportFormat::tiff, ExportBitDepth::sixteen,
                   true);
}

// The file is read into memory before the timing, so this is the decode alone. The result is the
// reference for BM_Thumbnail512.
void BM_FullDecodeJpeg(benchmark::State& state) {
    auto file = readFile(portrait());
    decodeSeconds = timeIterations(state, [&] { benchmark::DoNotOptimize(decodeJpeg(file).data.data()); });
}

// Starts from the path, not from bytes in memory, so whatever makeThumbnail reads from the disk
// counts against it.
void BM_Thumbnail512(benchmark::State& state) {
    thumbnailSeconds = timeIterations(state, [&] {
        auto thumbnail = makeThumbnail(portrait(), 512);
        // An empty result marks the benchmark as failed in the library's report instead of passing
        // as a very fast thumbnail.
        if (!thumbnail) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    });
}

void BM_WriteJpeg(benchmark::State& state) { writeExport(state, "JPEG", ExportFormat::jpeg, 8); }
void BM_WritePng8(benchmark::State& state) { writeExport(state, "PNG 8-bit", ExportFormat::png, 8); }
void BM_WriteTiff8(benchmark::State& state) { writeExport(state, "TIFF 8-bit", ExportFormat::tiff, 8); }
void BM_WriteTiff16(benchmark::State& state) { writeExport(state, "TIFF 16-bit", ExportFormat::tiff, 16); }
void BM_WriteHeic(benchmark::State& state) { writeExport(state, "HEIC", ExportFormat::heic, 8); }

// Wall time is used because the processor time of the calling thread would miss work done on other
// threads. MinTime repeats the export until about two seconds have been measured.
BENCHMARK(BM_ExportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ExportJpegInBands)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// A fixed count in place of a minimum time bounds how long this benchmark can take; the other
// 16-bit TIFF, PNG and HEIC runs are limited in the same way.
BENCHMARK(BM_ExportTiff16InBands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportRenderJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ExportTiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FullDecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Thumbnail512)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WritePng8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteTiff8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteTiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The portrait is requested as the preparation step, so that making it does not fall into the
    // first benchmark that asks for it. A negative result ends the program without a report.
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { portrait(); });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        // There are two budgets and the limit is 8 cores: a machine with 4 cores is held to the
        // 5.5 F of the 2-core row.
        const double budget = cores >= 8 ? 2.5 : 5.5;
        for (const auto& [label, seconds] : exportSeconds) {
            // With F = 0.5 s, an export of 1.2 s prints as 2.40 F. The budget is printed beside it
            // for the reader; exceeding it does not change the exit code.
            std::printf("export %s: %.3f s = %.2f F (F = %.3f s; compose and export budget %.1f F on %d cores)\n",
                        label.c_str(), seconds, seconds / floorSeconds, floorSeconds, budget, cores);
        }
        for (const auto& [label, seconds] : writeSeconds) {
            std::printf("write %s: %.3f s = %.2f F (F = %.3f s)\n", label.c_str(), seconds, seconds / floorSeconds,
                        floorSeconds);
        }
    }
    // Both times are needed, as a filtered run may have measured just one. 20 ms against a decode
    // of 100 ms prints as 0.20, within the 0.25.
    if (decodeSeconds > 0 && thumbnailSeconds > 0) {
        std::printf("thumbnail 512: %.1f ms = %.2f of the full decode (%.1f ms; budget 0.25)\n", thumbnailSeconds * 1e3,
                    thumbnailSeconds / decodeSeconds, decodeSeconds * 1e3);
    }
    // Last, because the benchmarks above read the portrait from its file.
    removePortrait();
    return 0;
}
