/*
 * Times the same JPEG decode and encode in two ways, as two child processes and as library calls
 * in this process, and picks the figure that other timings are divided by. Each of the five rounds
 * runs both ways in turn through a scratch PPM file, and the shortest time of each way is kept.
 * The library's time is chosen when it lies close enough to the programs', otherwise theirs. The
 * shared floor is measured and printed once per process, on first use.
 */
#include "Floor.h"

#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "FloorPortrait.h"
#include "SpawnQuiet.h"

namespace zr::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
// A share of the programs' time, to either side: with programs at 0.60 s the library may differ by
// 0.03 s.
constexpr double kMatch = 0.05;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void runProgram(const char* executable, std::vector<std::string> arguments) {
    const pid_t pid = spawnQuiet(executable, std::move(arguments));
    int status = 0;
    // The order of the tests matters: waitpid given -1 would wait for any child, and status means
    // something only once waitpid has returned this pid. A program that ran but failed throws as
    // well as one that could not start.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the floor needs ") + executable + " (libjpeg-turbo-progs)");
}

// The decoded image goes through memory-backed files where there are any, as a pipe would, without
// the two programs overlapping.
fs::path scratchFolder() {
    // With the error code, a missing /dev/shm gives false instead of an exception.
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// The programs' work through the library's calls, their data path kept: djpeg's rows written to
// a PPM file with stdio, then read back row by row by the encoder, whose output goes to /dev/null.
// (Decoding into fresh memory instead faults in 72 MB, which on these virtual machines costs more
// than the decode itself.)
void decodeToFile(const std::vector<std::uint8_t>& jpeg, const std::string& path) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set between the two calls around it: reading the header fills in the defaults and would
    // overwrite it, and starting the decompression fixes it. The output size used below is valid
    // only after the start.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    std::fprintf(out, "P6\n%u %u\n255\n", cinfo.output_width, cinfo.output_height);
    std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, rows, 1);
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void encodeFile(const std::string& path, int quality) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    unsigned width = 0, height = 0, maximum = 0;
    // The fgetc takes the single whitespace byte that ends the header. A space in the format
    // instead would also swallow first pixel bytes that happen to be whitespace, such as 10 or 32,
    // and shift the whole image.
    if (std::fscanf(in, "P6 %u %u %u", &width, &height, &maximum) != 3 || std::fgetc(in) == EOF) {
        std::fclose(in);
        throw std::runtime_error("not a PPM file: " + path);
    }
    std::FILE* out = std::fopen("/dev/null", "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that comes first; they also reset the
    // quality, so that comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        if (std::fread(row.data(), 1, row.size(), in) != row.size()) break;
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes the last of the JPEG to the output stream, so it must come before the stream is
    // closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
    std::fclose(in);
}

}  // namespace

// A floor not yet measured, with programs at zero, never matches.
bool Floor::libraryMatches() const { return programs > 0 && std::abs(library - programs) <= kMatch * programs; }

Floor measureFloor(const fs::path& jpeg) {
    const std::vector<std::uint8_t> bytes = readFile(jpeg);  // also puts the file in the page cache
    const std::string decoded = (scratchFolder() / ("zr-floor-" + std::to_string(::getpid()) + ".ppm")).string();
    // Starts far above any real time, so the first round replaces both figures.
    Floor floor{1e30, 1e30, 0};
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        runProgram("/usr/bin/djpeg", {"-outfile", decoded, jpeg.string()});
        runProgram("/usr/bin/cjpeg", {"-quality", "95", "-outfile", "/dev/null", decoded});
        floor.programs = std::min(floor.programs, since(start));
        // Removed after the time is taken and before the other way starts, so each way creates the
        // file anew and neither pays for the removal.
        fs::remove(decoded);

        start = Clock::now();
        decodeToFile(bytes, decoded);
        encodeFile(decoded, 95);
        floor.library = std::min(floor.library, since(start));
        fs::remove(decoded);
    }
    // With programs at 0.60 s, a library time of 0.62 s is within 0.03 s and is taken; at 0.66 s
    // it is not, and F is 0.60 s.
    floor.seconds = floor.libraryMatches() ? floor.library : floor.programs;
    return floor;
}

const Floor& sharedFloor() {
    // The portrait is made while the argument is evaluated, before any timing starts. If the
    // measurement throws, the static stays unset and the next call tries again.
    static const Floor floor = [] {
        Floor measured = measureFloor(portrait());
        printFloor(measured);
        return measured;
    }();
    return floor;
}

void printFloor(const Floor& floor) {
    std::printf("floor F = %.3f s: djpeg then cjpeg -quality 95 %.3f s, libjpeg-turbo's calls %.3f s (%+.1f %%, %s)\n",
                floor.seconds, floor.programs, floor.library, (floor.library / floor.programs - 1) * 100,
                floor.libraryMatches() ? "within 5 %: the calls stand for the programs"
                                       : "not within 5 %: F is the programs' figure");
    std::fflush(stdout);
}

}  // namespace zr::bench
