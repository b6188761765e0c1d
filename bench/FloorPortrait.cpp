/*
 * Makes a large test photograph once per process and provides the JPEG and file helpers for it.
 * The source picture is read, decoded, enlarged row by row in parallel with grain added, encoded
 * again and written to a temporary file whose name carries the process id. The path is kept after
 * the first request, so later requests cost nothing. Removing the file does not reset that path,
 * so removal belongs after the last use.
 */
#include "FloorPortrait.h"

#include <jpeglib.h>
#include <unistd.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace zr::bench {

namespace fs = std::filesystem;

Rgb decodeJpeg(const std::vector<std::uint8_t>& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size is known only once decompression has started, so the buffer is made here.
    // The size_t cast comes first in the products to keep them from overflowing int.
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
    // Given a null buffer, libjpeg allocates one itself and enlarges it as needed. Both variables
    // hold their final values only after jpeg_finish_compress, and the memory is the caller's to
    // release with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library's row type is not const, though the compressor only reads from it.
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

// The source portrait scaled (bilinear) to cover 6000 × 4000, centred, with fine grain: σ 2 levels
// make 3.4 MB at quality 92, a real photograph's worth of detail (σ 3 made 4.7 MB).
namespace {

// One file per benchmark process, so that one program's clean-up never pulls the portrait from
// under another running beside it.
fs::path portraitPath() {
    return fs::temp_directory_path() / ("zr-bench-portrait-" + std::to_string(::getpid()) + ".jpg");
}

fs::path makePortrait() {
    const char* folder = std::getenv("ZR_FIXTURES");
    fs::path source = fs::path(folder != nullptr ? folder : ZR_PORTRAIT_FIXTURES) / "astronaut_2048.jpg";
    Rgb small = decodeJpeg(readFile(source));
    Rgb big{kPortraitWidth, kPortraitHeight,
            std::vector<std::uint8_t>(std::size_t(kPortraitWidth) * kPortraitHeight * 3)};
    // The width sets the scale and the height is cropped evenly. A 2048 × 2048 source gives a
    // scale of about 2.93, 6000 rows and a top of 1000. A source lower than two thirds of its
    // width would make top negative, and the clamp below would repeat its edge rows.
    double scale = double(kPortraitWidth) / small.width;
    double top = (small.height * scale - kPortraitHeight) / 2;
    tbb::parallel_for(0, kPortraitHeight, [&](int y) {
        // Seeded by the row number, so the grain is the same however the rows are spread over the
        // threads, and no generator is shared between them.
        std::mt19937 grain(20261212u + unsigned(y));
        std::normal_distribution<float> noise(0.0f, 2.0f);
        // Maps pixel centres to pixel centres. In the example above, row 0 gives 1000.5 / 2.93 -
        // 0.5, about 341.0, so it blends source rows 341 and 342. The clamp keeps the position
        // inside the source, and at the last row y1 equals y0.
        double sy = std::clamp((y + top + 0.5) / scale - 0.5, 0.0, double(small.height - 1));
        int y0 = int(sy);
        int y1 = std::min(y0 + 1, small.height - 1);
        double fy = sy - y0;
        for (int x = 0; x < kPortraitWidth; ++x) {
            double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, double(small.width - 1));
            int x0 = int(sx);
            int x1 = std::min(x0 + 1, small.width - 1);
            double fx = sx - x0;
            // One value for the three channels, so the grain changes brightness rather than
            // colour.
            float n = noise(grain);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) {
                    return double(small.data[(std::size_t(yy) * small.width + xx) * 3 + c]);
                };
                double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                // Clamped before the cast, as converting a value outside the byte range is
                // undefined: 254.2 with grain of 3 becomes 255.
                big.data[(std::size_t(y) * kPortraitWidth + x) * 3 + c] = std::uint8_t(std::clamp(v + n, 0.0, 255.0));
            }
        }
    });
    const fs::path path = portraitPath();
    auto encoded = encodeJpeg(big, 92);
    // The temporary stream is closed at the end of this statement, so its data is flushed before
    // the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
    std::printf("portrait: %dx%d, %.1f MB\n", kPortraitWidth, kPortraitHeight, double(encoded.size()) / 1e6);
    return path;
}

}  // namespace

const fs::path& portrait() {
    static const fs::path path = makePortrait();
    return path;
}

// Works the name out again instead of calling portrait(), which would make the picture just to
// delete it. If there is no file, nothing happens.
void removePortrait() { fs::remove(portraitPath()); }

}  // namespace zr::bench
