// One fuzzing input for the text readers: the bytes as a look table (the strict reader, and the
// lenient one that imports), as JSON, as partial settings and as a preset. Each may refuse the
// input only with its own error (or std::bad_alloc when memory runs out); anything else escaping,
// a crash, a sanitizer report or a hang is a finding.
#include <cstdint>
#include <new>
#include <string_view>

#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "platform/Json.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsDecodeError.h"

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
    try {
        (void)zr::platform::parseJson(bytes);
    } catch (const nlohmann::json::exception&) {
    } catch (const std::bad_alloc&) {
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
