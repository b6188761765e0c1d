/*
 * Turns a photograph file into an image in the working colour space, with its properties, metadata
 * and permissions, and finds such files in folders. loadFrom opens and checks the file once and
 * hands a name for that open descriptor to decodeFile, which picks a decoder by content and
 * extension; decodeWith then checks the size, decodes, turns the pixels upright and converts them.
 * Two paths travel together: readPath is where the bytes come from, url supplies the names in
 * errors, the extension and the result. A decoder's failure ends as an ImageIOError, while the
 * folder search and the type tests swallow exceptions.
 */
#include "engine/loading/LoadedImage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/loading/ImageDecoder.h"
#include "engine/ImageIOError.h"
#include "engine/loading/ImageOrientation.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/OpenImageIO.h"
#include "platform/FileDescriptor.h"
#include "platform/TextCompare.h"
#include "platform/color/ColorWarnings.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

// Tests swap the file between the check and the decode.
std::atomic<void (*)(const fs::path&)> afterCheckHook{nullptr};

// Every library's complaints go to the engine's log, never to standard error.
void prepareLibraries() {
    static std::once_flag once;
    // Several threads may load at once; call_once installs the handler a single time and makes the
    // others wait for it.
    std::call_once(
        once, [] { color::setColorWarningHandler([](const std::string& text) { logLibraryWarning("lcms", text); }); });
}

// "IMG_1.JPG" gives "jpg", the form used in the extension lists; a name without an extension gives
// an empty string.
std::string lowerExtension(const fs::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The decoder for an accepted type that is not camera raw; none for every other type (GIF,
// BMP, AVIF, …), which no decoder sees.
std::unique_ptr<ImageDecoder> generalDecoder(const fs::path& url, const std::string& type, int reduceToSide) {
    // Only the JPEG decoder is given the reduced size; the others decode in full, so a reduced
    // load may return more pixels than were asked for.
    if (type == imagetype::jpeg) return makeJpegDecoder(url, reduceToSide);
    if (type == imagetype::png) return makePngDecoder(url);
    if (type == imagetype::webp) return makeWebpDecoder(url);
    if (type == imagetype::tiff) return makeTiffDecoder(url);
    if (type == imagetype::heic || type == imagetype::heif) return makeHeifDecoder(url);
    if (type == imagetype::photoshop) return makePhotoshopDecoder(url);
    return nullptr;
}

// The test against 1 comes first because the last test divides by the height. Rounding down in
// that division changes nothing: with a limit of 100 and a height of 30 the quotient is 3, and 3 ×
// 30 fits while 4 × 30 does not.
void checkSize(const std::string& name, long long width, long long height) {
    if (width < 1 || height < 1) throw ImageIOError::unreadable(name);
    if (width < LoadedImage::minimumSide || height < LoadedImage::minimumSide) {
        throw ImageIOError::tooSmall(name, width, height);
    }
    // Headers may claim 2^32 − 1 on each side: compared by division, the area cannot overflow.
    if (width > LoadedImage::maximumPixels / height) throw ImageIOError::tooLarge(name);
}

void checkHeader(const std::string& name, const ImageHeader& header) {
    // The limits are the same for both sides, so the swap decides only which figures a too-small
    // error names: those of the upright picture.
    bool swap = orientationSwapsAxes(header.orientation);
    checkSize(name, swap ? header.height : header.width, swap ? header.width : header.height);
}

bool isGrayLayout(imaging::ChannelLayout layout) {
    return layout == imaging::ChannelLayout::Gray || layout == imaging::ChannelLayout::GrayAlpha;
}

// The steps shared by raw and general decoders. A DecodeFailure passes through to the caller,
// which either tries another decoder or reports the file as unreadable.
LoadedImage decodeWith(ImageDecoder& decoder, const fs::path& url, const std::string& type, bool raw, bool reduced) {
    const std::string name = url.filename().string();
    ImageHeader header = decoder.readHeader();
    // Checked between the two decoder calls, so a refused size costs no pixel buffer.
    checkHeader(name, header);

    DecodedImage decoded = decoder.decode();
    // From here on width and height are those of the upright picture, so the check below needs no
    // swap.
    applyOrientation(decoded);
    // A reduced decode may well be below the smallest accepted side; the header was checked.
    if (reduced && (decoded.width < 1 || decoded.height < 1)) throw ImageIOError::unreadable(name);
    if (!reduced) checkSize(name, decoded.width, decoded.height);

    color::ColorSpacePtr pixelSpace = decoded.pixelSpace;
    if (pixelSpace) {
        // An RGB profile is accepted for any layout, a gray one only for gray samples. Any other
        // model, or a profile that gives no conversion to the working space, is dropped and the
        // samples are read as sRGB.
        bool fits = pixelSpace->model() == color::ColorModel::rgb ||
                    (pixelSpace->model() == color::ColorModel::gray && isGrayLayout(decoded.layout.channels));
        if (!fits || !pixelSpace->toWorkingSpace()) pixelSpace = nullptr;
    }
    if (!pixelSpace) pixelSpace = color::ColorSpace::sRGB();

    LoadedImage loaded;
    loaded.url = url;
    loaded.image = workingImage(decoded, *pixelSpace);
    loaded.pixelSize = {double(decoded.width), double(decoded.height)};
    // The pixels were converted with the gray profile where there was one, but the colour space
    // reported for a gray photograph is sRGB; a raw file reports its own.
    loaded.colorSpace = raw || pixelSpace->model() == color::ColorModel::rgb ? pixelSpace : color::ColorSpace::sRGB();
    loaded.type = type;
    loaded.isRAW = raw;
    // A general file of 1 bit reports 8 and one of 12 bits reports 12; raw reports 16. The
    // decoder's own figure goes into the properties below.
    loaded.bitDepth = raw ? 16 : (decoded.depth >= 9 ? decoded.depth : 8);
    loaded.hasAlpha = !raw && decoded.hasAlpha;

    nlohmann::json& properties = loaded.properties;
    // This assignment replaces the whole object, so it has to come before the single keys, which
    // in turn override what the decoder supplied.
    properties = std::move(decoded.properties);
    // The stored size from the header, whereas pixelSize is that of the upright, perhaps reduced,
    // pixels. A 6000 by 4000 file with orientation 6 has 6000 and 4000 here, and 4000 by 6000
    // there when decoded in full.
    properties[imageproperty::pixelWidth] = header.width;
    properties[imageproperty::pixelHeight] = header.height;
    properties[imageproperty::depth] = decoded.depth;
    properties[imageproperty::hasAlpha] = decoded.hasAlpha;
    properties[imageproperty::colorModel] = decoded.colorModel;
    if (decoded.isFloat) properties[imageproperty::isFloat] = true;
    // Asks the decoded image's profile and not the local one, so the name is recorded even when
    // the profile was dropped for the conversion.
    if (decoded.pixelSpace && !decoded.pixelSpace->name().empty()) {
        properties[imageproperty::profileName] = decoded.pixelSpace->name();
    }
    // Fills the gap when the decoder knows the orientation but its properties do not give it.
    if (!raw && header.orientation != 1 && !properties.contains(imageproperty::orientation)) {
        properties[imageproperty::orientation] = header.orientation;
    }
    if (!decoded.metadata.empty()) loaded.metadata = std::move(decoded.metadata);
    return loaded;
}

// Decodes with the raw decoder; none when it cannot read the file.
std::optional<LoadedImage> tryRaw(const fs::path& readPath, const fs::path& url, const std::string& type,
                                  int reduceToSide) {
    // Only a DecodeFailure means that another decoder may be tried; other exceptions go on to the
    // caller.
    try {
        auto decoder = makeRawDecoder(readPath, reduceToSide);
        return decodeWith(*decoder, url, type, true, reduceToSide > 0);
    } catch (const DecodeFailure& failure) {
        logLibraryWarning("libraw", url.filename().string() + ": " + failure.what());
        return std::nullopt;
    }
}

bool isPhotographFile(const fs::path& path) {
    // The extension is looked up first because that needs no file access; the content is read only
    // when the extension is unknown. A file with a known extension is therefore listed unread and
    // may still fail to load.
    return contains(LoadedImage::imageExtensions(), lowerExtension(path)) || LoadedImage::isSupportedFile(path);
}

void collectFolder(const fs::path& folder, std::vector<fs::path>& result) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk, and what was found up to then is kept.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        if (!name.empty() && name.front() == '.') {
            // Without this the walk would still go down into a hidden folder after skipping its
            // entry.
            it.disable_recursion_pending();
            continue;
        }
        std::error_code statusError;
        // Folders are passed over here, but the iterator still descends into them. A link to a
        // file counts as a file, while linked folders are not entered.
        if (!entry.is_regular_file(statusError)) continue;
        if (isPhotographFile(entry.path())) found.push_back(entry.path());
    }
    // Sorted by the whole path and within this folder alone, so the folders' results stay in the
    // order in which the folders were given.
    std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return platform::localizedStandardCompare(a.string(), b.string()) < 0;
    });
    result.insert(result.end(), found.begin(), found.end());
}

}  // namespace

imaging::Image workingImage(const DecodedImage& decoded, const color::ColorSpace& pixelSpace) {
    // Shares ownership of the pixel buffer, so the buffer outlives the decoded image for as long
    // as the working image holds this pointer.
    std::shared_ptr<const void> keepAlive(decoded.pixels, decoded.pixels.get());
    imaging::Image image = imaging::Image::fromMemory(decoded.pixels.get(), decoded.width, decoded.height,
                                                      decoded.rowBytes, decoded.layout, std::move(keepAlive));
    // Colour matching treats alpha as coverage (unpremultiply, convert, premultiply), so
    // unassociated samples are premultiplied first; the pair cancels in the encoded values.
    if (decoded.hasAlpha && !decoded.alphaPremultiplied) image = image.premultiplied();
    if (!pixelSpace.isWorkingSpace()) image = image.colorMatched(pixelSpace.toWorkingSpace());
    return image;
}

// A null hook switches it off, since loadFrom tests the pointer before calling it.
void LoadedImage::setAfterCheckHook(void (*hook)(const fs::path& path)) { afterCheckHook.store(hook); }

// A long side of 0 stands for the full size all the way down to the decoders.
LoadedImage LoadedImage::load(const fs::path& url) { return loadReduced(url, 0); }

LoadedImage LoadedImage::loadReduced(const fs::path& url, int longSide) { return loadFrom(url, url, longSide); }

LoadedImage LoadedImage::load(int descriptor, const fs::path& url) {
    // The libraries open files by name: this name reaches the open file itself, not whatever
    // the path names now (and names it in a decoding child process too).
    const fs::path readPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(descriptor);
    // The descriptor stays the caller's: it is not closed here and must remain open until this
    // returns. loadFrom opens the name anew, so the caller's read position does not move.
    return loadFrom(readPath, url, 0);
}

LoadedImage LoadedImage::loadFrom(const fs::path& givenPath, const fs::path& url, int longSide) {
    const std::string name = url.filename().string();
    // Opened once without waiting (a named pipe would wait for a writer) and checked to be a
    // regular file; every read after that goes to this very file, whatever the name becomes.
    platform::FileDescriptor file(::open(givenPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR) throw ImageIOError::missing(name);
        throw ImageIOError::unreadable(name);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) throw ImageIOError::unreadable(name);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    if (const auto hook = afterCheckHook.load()) hook(givenPath);
    // This name works only while the descriptor is open, which ends with this function, so all
    // reading has to be finished by then.
    const fs::path readPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
    prepareLibraries();
    LoadedImage loaded = decodeFile(readPath, url, longSide);
    // Keeps the permission bits and drops the file type: 0100644 becomes 0644.
    loaded.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    return loaded;
}

LoadedImage LoadedImage::decodeFile(const fs::path& readPath, const fs::path& url, int longSide) {
    const std::string name = url.filename().string();

    std::optional<std::string> type = sniffImageType(readPath);
    // Taken from url, as readPath ends in a descriptor number and has no extension.
    bool rawExtension = contains(rawExtensions(), lowerExtension(url));
    // Content known to be raw has no second choice: if the raw decoder fails, the file is
    // unreadable.
    if (type && isRawType(*type)) {
        if (auto loaded = tryRaw(readPath, url, *type, longSide)) return std::move(*loaded);
        throw ImageIOError::unreadable(name);
    }
    // A raw extension is tried with the raw decoder first; the content decides otherwise.
    if (rawExtension) {
        // Content of unknown type is labelled with the general raw type. If this attempt fails,
        // the content's own decoder follows, so a plain TIFF renamed to "nef" can still load.
        if (auto loaded = tryRaw(readPath, url, type.value_or(imagetype::cameraRaw), longSide))
            return std::move(*loaded);
    }
    std::unique_ptr<ImageDecoder> decoder = type ? generalDecoder(readPath, *type, longSide) : nullptr;
    // A decoder exists only when the type is known, so the type can be dereferenced from here on.
    if (!decoder) throw ImageIOError::unreadable(name);
    // The size a header claims is refused before any library acts on it.
    if (auto header = probeImageHeader(FileByteSource(readPath), *type)) checkHeader(name, *header);
    try {
        return decodeWith(*decoder, url, *type, false, longSide > 0);
    } catch (const DecoderUnavailable& unavailable) {
        // Not the file's fault: this installation cannot read its format.
        logLibraryWarning("decode", name + ": " + unavailable.what());
        throw ImageIOError::unsupported(name);
    } catch (const DecodeFailure& failure) {
        logLibraryWarning("decode", name + ": " + failure.what());
        throw ImageIOError::unreadable(name);
    }
}

// Matched through typeConformsTo, so the general raw entry covers each maker's type. A new entry
// that is not raw also needs a branch in generalDecoder, or its files would be listed and then
// refused.
const std::vector<std::string>& LoadedImage::supportedTypes() {
    static const std::vector<std::string> types{imagetype::jpeg,      imagetype::tiff, imagetype::png,
                                                imagetype::heic,      imagetype::heif, imagetype::cameraRaw,
                                                imagetype::photoshop, imagetype::dng,  imagetype::webp};
    return types;
}

const std::vector<std::string>& LoadedImage::rawExtensions() {
    // Lower case and without the dot, as lowerExtension returns them.
    static const std::vector<std::string> extensions{"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw",
                                                     "srf", "sr2", "raf", "orf", "rw2", "pef", "srw",
                                                     "3fr", "iiq", "erf", "mos", "kdc", "x3f"};
    return extensions;
}

const std::vector<std::string>& LoadedImage::imageExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all{"jpg", "jpeg", "jpe", "tif", "tiff", "png", "heic", "heif", "hif", "psd", "webp"};
        // The raw extensions are taken over from their own list, so a new one has to be added in
        // one place only.
        all.insert(all.end(), rawExtensions().begin(), rawExtensions().end());
        return all;
    }();
    return extensions;
}

bool LoadedImage::isSupportedFile(const fs::path& url) noexcept {
    try {
        std::optional<std::string> type = sniffImageType(url);
        if (!type) return false;
        const auto& types = supportedTypes();
        // A known type is not enough: GIF, BMP and AVIF are recognised but conform to no entry, so
        // the answer is false.
        return std::any_of(types.begin(), types.end(),
                           [&](const std::string& accepted) { return typeConformsTo(*type, accepted); });
    } catch (...) {
        return false;
    }
}

// Keeps the order of the given paths and skips those that are missing or cannot be examined.
// Nothing is removed as a duplicate: a file named by itself and again through its folder appears
// twice. Hidden files are left out of folders but accepted when named directly.
std::vector<fs::path> LoadedImage::collectImageFiles(const std::vector<fs::path>& urls) noexcept {
    std::vector<fs::path> result;
    try {
        for (const fs::path& url : urls) {
            std::error_code error;
            fs::file_status status = fs::status(url, error);
            if (error || !fs::exists(status)) continue;
            if (fs::is_directory(status)) {
                collectFolder(url, result);
            } else if (fs::is_regular_file(status) && isPhotographFile(url)) {
                result.push_back(url);
            }
        }
    } catch (...) {
        // What was found so far stands; the rest could not be read.
    }
    return result;
}

bool LoadedImage::isRawType(const std::string& type) { return isCameraRawIdentifier(type); }

// Goes by the content alone, so a file with a raw extension but unknown content is not raw here,
// although decodeFile would try the raw decoder on it.
bool LoadedImage::isRawFile(const fs::path& url) noexcept {
    try {
        std::optional<std::string> type = sniffImageType(url);
        return type && isRawType(*type);
    } catch (...) {
        return false;
    }
}

// The top-level value comes first; if it is missing or not a usable number, the one in the TIFF
// dictionary is taken. The result is not limited to 1 to 8, so a caller has to check the range
// itself.
std::optional<std::uint32_t> LoadedImage::orientationFromProperties(const nlohmann::json& properties) {
    auto number = [](const nlohmann::json& value) -> std::optional<std::uint32_t> {
        if (value.is_number_unsigned() || value.is_number_integer()) return value.get<std::uint32_t>();
        if (value.is_number_float()) {
            // A negative, too large or NaN double has no unsigned value (the cast is undefined).
            const double number = value.get<double>();
            // Written as a negated range because comparisons with NaN are false, which makes NaN
            // fail here too. A value such as 6.9 is cut to 6.
            if (!(number >= 0 && number < 4294967296.0)) return std::nullopt;
            return std::uint32_t(number);
        }
        return std::nullopt;
    };
    if (!properties.is_object()) return std::nullopt;
    if (auto it = properties.find(imageproperty::orientation); it != properties.end()) {
        if (auto value = number(*it)) return value;
    }
    if (auto tiff = properties.find(imageproperty::tiffDictionary); tiff != properties.end() && tiff->is_object()) {
        if (auto it = tiff->find("Orientation"); it != tiff->end()) return number(*it);
    }
    return std::nullopt;
}

}  // namespace zr::engine
