#pragma once
// A decoded source photograph: its full-resolution image (upright, origin at (0, 0), in the
// working space, premultiplied where it has alpha) with the facts the rest of the program
// reads about the file, and the helpers that decide which files count as photographs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loading/ImageMetadata.h"
#include "platform/color/ColorSpace.h"
#include "platform/imaging/Image.h"

namespace zr::engine {

struct LoadedImage {
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    // The smallest side and the largest area a photograph may have.
    static constexpr long long minimumSide = 16;
    static constexpr long long maximumPixels = 400'000'000;

    std::filesystem::path url;
    imaging::Image image;
    Size pixelSize;
    // The space of the decoded pixels as exports name it: the file's RGB profile, sRGB for
    // files without one or with a grey or CMYK one, ProPhoto RGB for camera raw.
    color::ColorSpacePtr colorSpace;
    // Keys as the platform's image reader names them ("Depth", "HasAlpha", "{TIFF}", …).
    nlohmann::json properties = nlohmann::json::object();
    // Absent when the file has no metadata blocks.
    std::optional<ImageMetadata> metadata;
    // The uniform type identifier of the content.
    std::string type;
    int bitDepth = 8;
    bool hasAlpha = false;
    bool isRAW = false;
    // The permission bits of the file read; a new output takes no wider ones.
    std::optional<std::uint32_t> permissions;

    // Throws ImageIOError (missing, unreadable, tooSmall, tooLarge); std::bad_alloc when
    // memory runs out. Sizes are checked from the header, before any pixel is decoded.
    // Any thread.
    static LoadedImage load(const std::filesystem::path& url);
    // load(), decoded smaller where the decoder can (JPEG by DCT scaling, camera raw at half
    // size) while the longer side stays at least `longSide`; pixelSize is the decoded size,
    // properties keep the file's. The smallest-side rule applies to the file, not the decode.
    static LoadedImage loadReduced(const std::filesystem::path& url, int longSide);
    // load() of the file open at the descriptor, whatever its name has become meanwhile; `url`
    // names it (the result's url, messages, the camera-raw extension). The descriptor stays
    // the caller's.
    static LoadedImage load(int descriptor, const std::filesystem::path& url);

    // Runs once the file is open and checked, before anything is read (tests swap the name for
    // something else there); null removes it.
    static void setAfterCheckHook(void (*hook)(const std::filesystem::path& path));

    // Accepted types, extensions (lower case, without the dot).
    static const std::vector<std::string>& supportedTypes();
    static const std::vector<std::string>& rawExtensions();
    static const std::vector<std::string>& imageExtensions();

    // The content is of an accepted type; the name plays no part.
    static bool isSupportedFile(const std::filesystem::path& url) noexcept;
    // Photograph files among the given files and folders (folders walked, hidden entries
    // skipped, each folder's finds sorted as a file browser sorts them). Regular files only.
    static std::vector<std::filesystem::path> collectImageFiles(
        const std::vector<std::filesystem::path>& urls) noexcept;
    static bool isRawType(const std::string& type);
    static bool isRawFile(const std::filesystem::path& url) noexcept;
    // "Orientation", else "{TIFF}" → "Orientation", when it is a number.
    static std::optional<std::uint32_t> orientationFromProperties(const nlohmann::json& properties);

private:
    // Opens `path` once, refuses anything but a regular file, and decodes through that descriptor;
    // `url` names the photograph.
    static LoadedImage loadFrom(const std::filesystem::path& path, const std::filesystem::path& url, int longSide);
    // Decoders read `readPath`, which names an open descriptor.
    static LoadedImage decodeFile(const std::filesystem::path& readPath, const std::filesystem::path& url,
                                  int longSide);
};

}  // namespace zr::engine
