#pragma once
// The type of an image file told from its content, never from its name. Camera raw files in
// TIFF containers are raw (by their DNG version, their CR2 mark, their own magic number or a
// sensor-data directory), and CR3 is told from HEIF by its brand.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/loading/TiffStructure.h"

namespace zr::engine {

// Uniform type identifiers the sniffer gives.
namespace imagetype {
inline constexpr const char* jpeg = "public.jpeg";
inline constexpr const char* tiff = "public.tiff";
inline constexpr const char* png = "public.png";
inline constexpr const char* heic = "public.heic";
inline constexpr const char* heif = "public.heif";
inline constexpr const char* avif = "public.avif";
inline constexpr const char* cameraRaw = "public.camera-raw-image";
inline constexpr const char* dng = "com.adobe.raw-image";
inline constexpr const char* photoshop = "com.adobe.photoshop-image";
inline constexpr const char* webp = "org.webmproject.webp";
inline constexpr const char* gif = "com.compuserve.gif";
inline constexpr const char* bmp = "com.microsoft.bmp";
inline constexpr const char* cr2 = "com.canon.cr2-raw-image";
inline constexpr const char* cr3 = "com.canon.cr3-raw-image";
inline constexpr const char* crw = "com.canon.crw-raw-image";
inline constexpr const char* nef = "com.nikon.raw-image";
inline constexpr const char* arw = "com.sony.arw-raw-image";
inline constexpr const char* raf = "com.fuji.raw-image";
inline constexpr const char* orf = "com.olympus.raw-image";
inline constexpr const char* rw2 = "com.panasonic.rw2-raw-image";
inline constexpr const char* pef = "com.pentax.raw-image";
inline constexpr const char* srw = "com.samsung.raw-image";
inline constexpr const char* threeFR = "com.hasselblad.3fr-raw-image";
inline constexpr const char* iiq = "com.phaseone.raw-image";
inline constexpr const char* erf = "com.epson.raw-image";
inline constexpr const char* mos = "com.leafamerica.raw-image";
inline constexpr const char* kdc = "com.kodak.raw-image";
inline constexpr const char* x3f = "com.sigma.raw-image";
inline constexpr const char* mrw = "com.konicaminolta.raw-image";
}  // namespace imagetype

// Read from the header, before any pixel is decoded.
struct ImageHeader {
    long long width = 0;  // as stored, before orientation
    long long height = 0;
    int orientation = 1;  // Exif orientation 1 to 8 still to be applied to the stored pixels
};

// The header of JPEG, PNG, TIFF, WebP and Photoshop files read here, before any library opens
// the file, so that a crafted size is refused before a decoder can act on it; none for other
// types or a header that cannot be read.
std::optional<ImageHeader> probeImageHeader(const ByteSource& source, const std::string& type);

// The type of the content, or none when it is no image format we know (or cannot be read).
std::optional<std::string> sniffImageType(const ByteSource& source);
std::optional<std::string> sniffImageType(const std::filesystem::path& path);
std::optional<std::string> sniffImageType(std::span<const std::uint8_t> bytes);

// Whether a type is a camera-raw type (DNG included).
bool isCameraRawIdentifier(const std::string& type);
// Whether a type counts as the given one: equal, a raw type under public.camera-raw-image,
// HEIC under HEIF.
bool typeConformsTo(const std::string& type, const std::string& parent);

}  // namespace zr::engine
