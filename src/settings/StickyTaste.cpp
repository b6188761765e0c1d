/*
 * Keeps master and the group mixes as one JSON object in the user defaults. save() writes the pair
 * from sanitised settings, load() lays it over the default settings, and withTaste() copies it
 * onto settings measured for a photograph.
 */
#include "settings/StickyTaste.h"

#include <algorithm>

#include "settings/SettingsDecodeError.h"

namespace zr::settings::StickyTaste {
namespace {

constexpr const char* key = "stickyTaste";
constexpr double floorStrength = 0.5;

}  // namespace

DavurodSettings load(const platform::UserDefaults& defaults) {
    DavurodSettings out = DavurodSettings::defaults();
    std::optional<std::string> data = defaults.data(key);
    if (!data) return out;
    try {
        auto stored = platform::parseJson(*data);
        if (!stored.is_object()) return out;
        auto master = stored.find("master");
        auto mix = stored.find("mix");
        // Master and mix are taken together or not at all; out still equals the defaults at this
        // point.
        if (master == stored.end() || !master->is_number() || mix == stored.end()) return out;
        out.mix = TasteMix::initFromDecoder(*mix);
        out.master = master->get<double>();
    } catch (const nlohmann::json::exception&) {
        return DavurodSettings::defaults();
    } catch (const SettingsDecodeError&) {
        return DavurodSettings::defaults();
    }
    // Sanitising comes first, so that non-finite numbers are replaced and high ones capped before
    // the floor is applied. The floor acts only on reading: save() stores a master of 0.2 as it
    // is, and load() returns 0.5.
    out = out.sanitize();
    out.master = std::max(floorStrength, out.master);
    out.mix.skin = std::max(floorStrength, out.mix.skin);
    out.mix.face = std::max(floorStrength, out.mix.face);
    out.mix.shape = std::max(floorStrength, out.mix.shape);
    return out;
}

void save(const DavurodSettings& settings, platform::UserDefaults& defaults) {
    DavurodSettings clean = settings.sanitize();
    platform::ordered_json stored = platform::ordered_json::object();
    stored["master"] = clean.master;
    stored["mix"] = clean.mix.encode();
    defaults.setData(key, platform::writeJson(stored));
}

DavurodSettings withTaste(DavurodSettings automatic, const DavurodSettings& taste) {
    automatic.master = taste.master;
    automatic.mix = taste.mix;
    return automatic;
}

}  // namespace zr::settings::StickyTaste
