// Loading a 6000 × 4000 JPEG portrait into the working space (decoded, converted and rendered
// to float RGBA), against the floor F measured in the same run: libjpeg-turbo's decode and
// re-encode at quality 95 of the same file. Budget: 2.5 F on 8 cores, 3 F on 2 cores.
// The portrait is made at start-up from astronaut_2048.jpg, scaled up, with fine grain.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/LoadedImage.h"
#include "platform/imaging/Context.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;
};

Rgb decodeJpeg(const std::vector<std::uint8_t>& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Rgb image{int(cinfo.output_width), int(cinfo.output_height), {}};
    image.data.resize(std::size_t(image.width) * image.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image.data[std::size_t(cinfo.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

std::vector<std::uint8_t> encodeJpeg(const Rgb& image, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.data[std::size_t(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source portrait scaled (bilinear) to cover 6000 × 4000, centred, with fine grain.
fs::path makePortrait() {
    const char* shared = std::getenv("ZR_SHARED_FIXTURES");
    fs::path source = fs::path(shared != nullptr ? shared : ZR_SHARED_FIXTURES) / "astronaut_2048.jpg";
    Rgb small = decodeJpeg(readFile(source));
    Rgb big{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3)};
    double scale = double(kWidth) / small.width;
    double top = (small.height * scale - kHeight) / 2;
    tbb::parallel_for(0, kHeight, [&](int y) {
        std::mt19937 grain(20261212u + unsigned(y));
        std::normal_distribution<float> noise(0.0f, 3.0f);
        double sy = std::clamp((y + top + 0.5) / scale - 0.5, 0.0, double(small.height - 1));
        int y0 = int(sy);
        int y1 = std::min(y0 + 1, small.height - 1);
        double fy = sy - y0;
        for (int x = 0; x < kWidth; ++x) {
            double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, double(small.width - 1));
            int x0 = int(sx);
            int x1 = std::min(x0 + 1, small.width - 1);
            double fx = sx - x0;
            float n = noise(grain);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) { return double(small.data[(std::size_t(yy) * small.width + xx) * 3 + c]); };
                double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                big.data[(std::size_t(y) * kWidth + x) * 3 + c] = std::uint8_t(std::clamp(v + n, 0.0, 255.0));
            }
        }
    });
    fs::path path = fs::temp_directory_path() / "zr-bench-loading-portrait.jpg";
    auto encoded = encodeJpeg(big, 92);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
    std::printf("portrait: %dx%d, %.1f MB\n", kWidth, kHeight, double(encoded.size()) / 1e6);
    return path;
}

const fs::path& portrait() {
    static const fs::path path = makePortrait();
    return path;
}

// Mean seconds per iteration of each benchmark, for the ratio printed at the end.
double floorSeconds = 0;
double loadSeconds = 0;

template <typename Body>
double timeIterations(benchmark::State& state, Body body) {
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / double(state.iterations());
}

void BM_FloorDecodeEncodeJpeg(benchmark::State& state) {
    auto file = readFile(portrait());
    floorSeconds = timeIterations(state, [&] {
        Rgb decoded = decodeJpeg(file);
        benchmark::DoNotOptimize(encodeJpeg(decoded, 95));
    });
}

void BM_LoadIntoWorkingSpace(benchmark::State& state) {
    const fs::path& path = portrait();
    std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4);
    zr::imaging::Context context({"bench", zr::imaging::WorkingFormat::RGBAf, "", true});
    loadSeconds = timeIterations(state, [&] {
        zr::engine::LoadedImage loaded = zr::engine::LoadedImage::load(path);
        context.render(loaded.image, zr::imaging::Rect(0, 0, kWidth, kHeight), zr::imaging::PixelFormat::RGBAf,
                       std::size_t(kWidth) * 16, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    });
}

BENCHMARK(BM_FloorDecodeEncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadIntoWorkingSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The workers oneTBB may use (a CPU affinity mask counts), which decide the budget.
    int cores = tbb::info::default_concurrency();
    std::printf("cores: %u hardware threads, %d oneTBB workers\n", std::thread::hardware_concurrency(), cores);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    portrait();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (floorSeconds > 0 && loadSeconds > 0) {
        double budget = cores >= 8 ? 2.5 : 3.0;
        std::printf("load into the working space: %.3f s = %.2f F (F = %.3f s; budget %.1f F on %d cores)\n",
                    loadSeconds, loadSeconds / floorSeconds, floorSeconds, budget, cores);
    }
    fs::remove(portrait());
    return 0;
}
