#pragma once
// The portrait every budget is measured on (its floor in Floor.h): a 6000 × 4000 JPEG made at
// start-up from astronaut_2048.jpg scaled up with fine grain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zr::bench {

inline constexpr int kPortraitWidth = 6000;
inline constexpr int kPortraitHeight = 4000;

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;  // 3 bytes per pixel, rows from the top
};

Rgb decodeJpeg(const std::vector<std::uint8_t>& file);
std::vector<std::uint8_t> encodeJpeg(const Rgb& image, int quality);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// The portrait as a quality-92 JPEG in the temporary folder, made on first use; removed by
// removePortrait(). The source is read from $ZR_FIXTURES when set, else from the fixtures.
const std::filesystem::path& portrait();
void removePortrait();

// Mean seconds per iteration of body, timed by the wall clock.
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

}  // namespace zr::bench
