// A real 100-megapixel 16-bit TIFF (12288 × 8192, LZW) exported to a 16-bit TIFF: load, render
// in bands, integrity check against a 256-pixel reference, encoding and writing, with the
// process's peak resident memory measured over exactly that work, the source counted.
// Budget: at most 2.5 GB. The source is made first, row by row, from the floor's portrait
// scaled up with fine grain; the peak is reset after it (/proc/self/clear_refs).
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "FloorPortrait.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/export/ExportTarget.h"
#include "platform/imaging/Filters.h"

namespace {

namespace fs = std::filesystem;
using namespace zr::engine;
using namespace zr::bench;

// 12288 × 8192 is 100,663,296 pixels. At three 16-bit samples a pixel that is about 604 MB
// uncompressed, which gives the scale of the budget below.
constexpr int kWidth = 12288;
constexpr int kHeight = 8192;
// Decimal gigabytes, like the figures divided by 1e9 in the report.
constexpr double kBudgetBytes = 2.5e9;

const fs::path& folder() {
    static const fs::path path = fs::temp_directory_path() / "zr-bench-export-memory";
    return path;
}

// The portrait scaled by 2.048 (nearest pixel) with grain, as 16-bit RGB strips.
fs::path makeSource() {
    fs::create_directories(folder());
    const fs::path file = folder() / "source.tif";
    Rgb small = decodeJpeg(readFile(portrait()));
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + file.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Samples are interleaved as RGBRGB, which is how the row buffer below is laid out.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Set after the compression, because libtiff knows this tag only once the LZW codec has been
    // chosen.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // A strip of 16 rows is 12288 × 6 × 16 = 1,179,648 bytes before compression, and the picture
    // has 512 of them.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // One row of 73,728 bytes is reused for the whole file, so the large picture is not held in
    // memory while it is made.
    std::vector<std::uint16_t> row(std::size_t(kWidth) * 3);
    // The fixed seed gives the same grain, and so the same source, on every run.
    std::mt19937 grain(20261212u);
    // The deviation of 300 is a little more than one 8-bit step (257), so pixels repeated by the
    // scaling differ from each other.
    std::normal_distribution<float> noise(0.0f, 300.0f);
    for (int y = 0; y < kHeight; ++y) {
        // For a portrait 4000 rows high, row 8191 maps to 3999.5 and is cut to 3999; the minimum
        // keeps the index inside the picture.
        const int sy = std::min(small.height - 1, int(y * double(small.height) / kHeight));
        for (int x = 0; x < kWidth; ++x) {
            const int sx = std::min(small.width - 1, int(x * double(small.width) / kWidth));
            for (int c = 0; c < 3; ++c) {
                float v = small.data[(std::size_t(sy) * small.width + sx) * 3 + c] * 257.0f + noise(grain);
                // Clamped before the cast, since a float outside the range of 16 bits has no
                // defined conversion: 65535 + 300 becomes 65535.
                row[std::size_t(x) * 3 + c] = std::uint16_t(std::clamp(v, 0.0f, 65535.0f));
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) < 0)
            throw std::runtime_error("TIFF row not written");
    }
    // Closing writes the last strip and the directory; the file cannot be loaded before that.
    TIFFClose(tiff);
    return file;
}

// The field of /proc/self/status in bytes ("VmHWM:  123 kB").
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon makes the whole field name match. stod skips the blanks and stops at the unit,
        // so 123 kB gives 123 × 1024 = 125952.
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return -1;
}

// Forgets the peak so far: VmHWM starts again from the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakBytes = 0;
double exportSeconds = 0;

void BM_Export100MegapixelTiff16(benchmark::State& state) {
    // The source and the engine are made before the loop, so their time is not counted and the
    // reset below drops their peak.
    const fs::path source = makeSource();
    auto engine = DavurodEngine::shared();
    if (!engine) engine = std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, test::builtInBodies()));
    for (auto _ : state) {
        resetPeak();
        // The resident size before the export starts. It is part of the peak, not subtracted from
        // it, and is reported beside it.
        const double before = statusBytes("VmRSS");
        using Clock = std::chrono::steady_clock;
        auto seconds = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        const auto start = Clock::now();
        {
            ExportTarget target;
            target.source = LoadedImage::load(source);
            state.counters["load_s"] = seconds(start);
            target.url = folder() / "export.tif";
            target.options.format = ExportFormat::tiff;
            target.options.bitDepth = ExportBitDepth::sixteen;
            target.resolved = resolve(target.options, target.source);
            target.colorSpace = outputColorSpace(target.options.colorSpace, target.source);
            // 256 / 12288 is 1/48, so the reference is about 256 × 171 pixels. Its making falls
            // between load_s and render_s, so the three step times add up to less than the total.
            const double scale = 256.0 / std::max(target.source.pixelSize.width, target.source.pixelSize.height);
            const zr::imaging::Image reference = engine->materialize(
                zr::imaging::lanczosScale(target.source.image, scale), zr::imaging::PixelFormat::RGBAh, true);
            const auto rendering = Clock::now();
            RenderedImage rendered = target.render(target.source.image, *engine, reference);
            state.counters["render_s"] = seconds(rendering);
            const auto writing = Clock::now();
            target.write(rendered);
            state.counters["write_s"] = seconds(writing);
        }
        exportSeconds = seconds(start);
        // Read after the block has released the images; the high-water mark still holds the
        // largest size reached inside it.
        peakBytes = statusBytes("VmHWM");
        state.counters["peak_GB"] = peakBytes / 1e9;
        state.counters["rss_before_GB"] = before / 1e9;
    }
    fs::remove_all(folder());
}

BENCHMARK(BM_Export100MegapixelTiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    // Stays 0 if the benchmark was filtered out and is -1 if the field was not found; neither
    // prints a result. MISSED is text for the reader, and the exit code remains 0.
    if (peakBytes > 0) {
        std::printf("100-megapixel 16-bit TIFF to 16-bit TIFF: %.1f s, peak resident %.2f GB (budget %.1f GB)%s\n",
                    exportSeconds, peakBytes / 1e9, kBudgetBytes / 1e9, peakBytes > kBudgetBytes ? " MISSED" : "");
    }
    removePortrait();
    return 0;
}
