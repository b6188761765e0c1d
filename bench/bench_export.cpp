// Export writing on a 6000×4000 portrait: encoding and the atomic write of each format, against
// the floor measured beside it in the same run (libjpeg-turbo decode and re-encode at quality 95
// of the same photograph as a JPEG).
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/ExportTarget.h"

namespace {

using namespace zr::engine;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Rgb {
    std::vector<std::uint8_t> pixels;  // 3 per pixel
    int width = 0;
    int height = 0;
};

Rgb decodeJpeg(const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, bytes.data(), bytes.size());
    jpeg_read_header(&jpeg, TRUE);
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    Rgb out;
    out.width = static_cast<int>(jpeg.output_width);
    out.height = static_cast<int>(jpeg.output_height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(jpeg.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Rgb& image, int quality) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = static_cast<JDIMENSION>(image.width);
    jpeg.image_height = static_cast<JDIMENSION>(image.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        auto* row = const_cast<JSAMPROW>(image.pixels.data() + static_cast<std::size_t>(jpeg.next_scanline) * image.width * 3);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) throw std::runtime_error("cannot read " + path.string());
    std::fclose(in);
    return bytes;
}

// The fixture portrait scaled up (bilinear) to 6000×4000 with fine grain, as a quality-92 JPEG.
const std::vector<std::uint8_t>& portraitJpeg() {
    static const std::vector<std::uint8_t> bytes = [] {
        Rgb small = decodeJpeg(readFile(ZR_FIXTURES "/astronaut_2048.jpg"));
        Rgb big;
        big.width = kWidth;
        big.height = kHeight;
        big.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
        std::mt19937 random(20261212);
        std::normal_distribution<float> grain(0.f, 3.f);
        for (int y = 0; y < kHeight; ++y) {
            float sy = (y + 0.5f) * small.height / kHeight - 0.5f;
            int y0 = std::clamp(static_cast<int>(sy), 0, small.height - 2);
            float fy = std::clamp(sy - y0, 0.f, 1.f);
            for (int x = 0; x < kWidth; ++x) {
                float sx = (x + 0.5f) * small.width / kWidth - 0.5f;
                int x0 = std::clamp(static_cast<int>(sx), 0, small.width - 2);
                float fx = std::clamp(sx - x0, 0.f, 1.f);
                float noise = grain(random);
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int xx, int yy) { return float(small.pixels[(static_cast<std::size_t>(yy) * small.width + xx) * 3 + c]); };
                    float v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                              (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy + noise;
                    big.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
                        static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.f, 255.f));
                }
            }
        }
        return encodeJpeg(big, 92);
    }();
    return bytes;
}

RenderedImage renderedPortrait(int bits) {
    static const Rgb decoded = decodeJpeg(portraitJpeg());
    RenderedImage image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.bitsPerComponent = bits;
    image.rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel();
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[image.rowBytes * image.height]);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            std::uint8_t v = c < 3 ? decoded.pixels[i * 3 + c] : 255;
            if (bits == 16) {
                reinterpret_cast<std::uint16_t*>(bytes.get())[i * 4 + c] = static_cast<std::uint16_t>(v * 257);
            } else {
                bytes[i * 4 + c] = v;
            }
        }
    }
    image.pixels = std::shared_ptr<const std::uint8_t>(bytes, bytes.get());
    return image;
}

void BM_Floor(benchmark::State& state) {
    const auto& bytes = portraitJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(encodeJpeg(decodeJpeg(bytes), 95));
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void writeExport(benchmark::State& state, ExportFormat format, int bits) {
    RenderedImage image = renderedPortrait(bits);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-export";
    std::filesystem::create_directories(folder);
    ExportTarget target;
    target.source.type = imagetype::jpeg;
    target.source.bitDepth = bits;
    target.url = folder / ("portrait." + std::string(defaultExtension(format)));
    target.options.format = format;
    target.options.bitDepth = bits == 16 ? ExportBitDepth::sixteen : ExportBitDepth::eight;
    target.resolved = resolve(target.options, target.source);
    for (auto _ : state) target.write(image);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(target.url)) / 1e6;
    std::filesystem::remove_all(folder);
}

void BM_WriteJpeg(benchmark::State& state) { writeExport(state, ExportFormat::jpeg, 8); }
void BM_WritePng8(benchmark::State& state) { writeExport(state, ExportFormat::png, 8); }
void BM_WriteTiff8(benchmark::State& state) { writeExport(state, ExportFormat::tiff, 8); }
void BM_WriteTiff16(benchmark::State& state) { writeExport(state, ExportFormat::tiff, 16); }
void BM_WriteHeic(benchmark::State& state) { writeExport(state, ExportFormat::heic, 8); }
BENCHMARK(BM_WriteJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_WritePng8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteTiff8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteTiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
