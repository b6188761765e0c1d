// One fuzzing input for the text readers: the bytes as a look table (the strict reader, and the
// lenient one that imports), as JSON, as partial settings and as a preset. Each may refuse the
// input only with its own error (or std::bad_alloc when memory runs out); anything else escaping,
// a crash, a sanitizer report or a hang is a finding.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "platform/Json.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsDecodeError.h"

namespace {

// Whether brackets (outside strings, roughly) open deeper than the reader takes: the library
// has no such limit, so the two would differ there by design.
bool nestedDeeperThanTheLimit(std::string_view bytes) {
    int depth = 0;
    for (char c : bytes) {
        if (c == '[' || c == '{') {
            if (++depth > zr::platform::maxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)zr::looks::parseLookCube(bytes);
    } catch (const zr::looks::LookCubeError&) {
    } catch (const std::bad_alloc&) {
    }
    try {
        (void)zr::looks::CubeFile::parse(bytes);
    } catch (const zr::looks::CubeError&) {
    } catch (const std::bad_alloc&) {
    }
    // The JSON reader reads what the library reads, into the same tree, and refuses the rest
    // with the same kind of error (the library's own parse is quadratic in an object's keys, so
    // only on inputs small enough).
    int readKind = 0, libraryKind = 0;  // 0 read, 1 parse error, 2 number out of range
    zr::platform::ordered_json read, library;
    try {
        read = zr::platform::parseJson(bytes);
    } catch (const nlohmann::json::parse_error&) {
        readKind = 1;
    } catch (const nlohmann::json::out_of_range&) {
        readKind = 2;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (size <= 65536 && !nestedDeeperThanTheLimit(bytes)) {
        try {
            library = nlohmann::ordered_json::parse(bytes);
        } catch (const nlohmann::json::parse_error&) {
            libraryKind = 1;
        } catch (const nlohmann::json::out_of_range&) {
            libraryKind = 2;
        }
        if (readKind != libraryKind || (readKind == 0 && read.dump() != library.dump())) std::abort();
    }
    try {
        (void)zr::settings::DavurodSettings::initFromPartialJSON(bytes);
    } catch (const zr::settings::SettingsDecodeError&) {
    } catch (const std::bad_alloc&) {
    }
    try {
        (void)zr::settings::DavurodPreset::initFromExchangeData(bytes, "fuzz");
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
