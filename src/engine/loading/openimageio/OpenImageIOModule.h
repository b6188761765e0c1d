#pragma once
// The table OpenImageIO's module hands to the program. OpenImageIO pulls in about 260 shared
// libraries, so the code that calls it lives in a module of its own, loaded with dlopen the
// first time a file needs it (a Photoshop file, or the header facts of an existing file); a
// process that never meets such a file never maps them. The module and the program come from
// one build, so the table is plain C++ and its version guards only against a stale module.
#include <cstdint>
#include <string>

namespace zr::engine::openimageio {

inline constexpr std::uint32_t moduleInterfaceVersion = 1;
inline constexpr const char* moduleFileName = "libzr_openimageio.so";
inline constexpr const char* moduleEntryName = "zr_openimageio_module";

// What the Photoshop child reports before the pixels.
struct PhotoshopChildHeader {
    std::int32_t errorLength = 0;  // > 0: the error text follows instead of pixels
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colour = 0;  // 1 or 3
    std::int32_t alpha = 0;
    std::int32_t alphaPremultiplied = 0;
    std::int32_t sample = 0;  // imaging::SampleType
    std::int32_t bits = 0;
    std::int32_t isFloat = 0;
    std::int32_t orientation = 1;
};

// What a file's header says, as the library reads it.
struct FileHeaderFacts {
    int channels = 0;
    bool cmykJpeg = false;  // "jpeg:ColorSpace" is CMYK
    int photometric = -1;   // "tiff:PhotometricInterpretation", -1 when absent
    int bitsPerSample = 0;  // "oiio:BitsPerSample", 0 when absent
    int sampleBytes = 0;    // of the type the library would hand out
};

struct ModuleTable {
    std::uint32_t interfaceVersion;
    // Opens `path` as `format` ("jpeg", "png", "tiff") and reads its header; false when it
    // cannot (the library's error texts are cleared).
    bool (*readFileHeader)(const char* path, const char* format, FileHeaderFacts* facts);
    // A Photoshop reader, made in this process before the fork; null with `error` set.
    void* (*createPhotoshopReader)(std::string* error);
    void (*destroyPhotoshopReader)(void* reader);
    // In the child: opens and reads the file, writing a PhotoshopChildHeader then the rows to
    // `fd` (the header carries the error text when the file cannot be opened). Throws
    // std::runtime_error when reading fails midway.
    void (*decodePhotoshopInChild)(void* reader, const char* path, int fd);
};

}  // namespace zr::engine::openimageio

// The module's one exported symbol.
extern "C" const zr::engine::openimageio::ModuleTable* zr_openimageio_module();
