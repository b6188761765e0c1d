/*
 * Holds the built-in presets and converts presets to and from their two JSON forms. Built-ins are
 * made by applying a small adjustment to the default settings. The exchange form leaves out the
 * id, the built-in flag and the photograph's marks, and its reader answers any rejected file with
 * nothing. The keyed record form keeps every member, and its reader throws an error that names the
 * faulty key. Applying a preset to a photograph puts that photograph's marks back.
 */
#include "settings/DavurodPreset.h"

#include <functional>

#include "settings/look/NameSanitizer.h"
#include "platform/Unicode.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = nlohmann::json;  // sorted keys, as the exchange files have them

struct BuiltIn {
    const char* id;
    const char* name;
    std::function<void(DavurodSettings&)> adjust;  // changes from the defaults
};

// The table is built once, on the first call, and its order is the order makeBuiltIns returns.
// Entries hold only differences, so changing a default in DavurodSettings also changes every
// preset that does not set that value.
const std::vector<BuiltIn>& builtIns() {
    static const std::vector<BuiltIn> table = {
        {"natural", "Естественный", [](DavurodSettings&) {}},
        {"delicate", "Деликатный",
         [](DavurodSettings& s) {
             s.heal.amount = 0.75;
             s.heal.sensitivity = 0.4;
             s.dodgeBurn.amount = 0.35;
             s.skinTone.amount = 0.4;
             s.mattify.amount = 0.3;
             s.eyeWhites.amount = 0.3;
             s.eyeBrilliance.amount = 0.25;
             s.teeth.amount = 0.3;
         }},
        {"beauty", "Бьюти",
         [](DavurodSettings& s) {
             s.heal.amount = 1.0;
             s.heal.sensitivity = 0.75;
             s.heal.keepFreckles = false;
             // The values are given by position and must follow the member order of the dodge and
             // burn settings; swapping two numeric members there would silently swap their values
             // here.
             s.dodgeBurn = {true, 0.85, 0.7, 0.7, 0.45, 0.55, true};
             s.skinTone.amount = 0.8;
             s.skinTone.evenness = 0.8;
             s.skinTone.redness = 0.6;
             s.mattify.amount = 0.7;
             s.eyeWhites.amount = 0.6;
             s.eyeBrilliance.amount = 0.55;
             s.teeth.amount = 0.6;
             s.volume.enabled = true;
             s.volume.amount = 0.45;
         }},
        {"men", "Мужской",
         [](DavurodSettings& s) {
             s.heal.amount = 0.8;
             s.heal.sensitivity = 0.5;
             s.dodgeBurn.amount = 0.4;
             s.dodgeBurn.micro = 0.35;
             s.dodgeBurn.underEyes = 0.3;
             s.skinTone.amount = 0.45;
             s.mattify.amount = 0.6;
             s.eyeWhites.amount = 0.4;
             s.eyeBrilliance.amount = 0.25;
             s.teeth.amount = 0.4;
             s.volume.enabled = true;
             s.volume.amount = 0.35;
             s.volume.shadows = 0.75;
         }},
        {"wedding", "Свадьба",
         [](DavurodSettings& s) {
             s.heal.amount = 0.95;
             s.heal.sensitivity = 0.6;
             s.dodgeBurn.amount = 0.65;
             s.skinTone.amount = 0.65;
             s.mattify.amount = 0.6;
             s.volume.enabled = true;
             s.volume.amount = 0.3;
             s.fabric.enabled = true;
             s.fabric.amount = 0.4;
         }},
        {"studio", "Студия",
         [](DavurodSettings& s) {
             s.volume.enabled = true;
             s.volume.amount = 0.35;
             s.backdrop.enabled = true;
             s.backdrop.amount = 0.75;
             s.fabric.enabled = true;
             s.fabric.amount = 0.45;
         }},
        {"skin", "Только кожа",
         [](DavurodSettings& s) {
             s.eyeWhites.enabled = false;
             s.eyeBrilliance.enabled = false;
             s.teeth.enabled = false;
         }},
    };
    return table;
}

// Strips horizontal whitespace and dots from both ends until neither is left.
std::string trimWhitespaceAndDots(std::string text) {
    // Stripping one kind can uncover the other, so passes repeat until one changes nothing. " . a.
    // ." becomes " a. " in the first pass and "a" in the second; the third confirms it.
    for (;;) {
        std::string trimmed = platform::trimWhitespace(text);
        std::size_t begin = trimmed.find_first_not_of('.');
        std::size_t end = trimmed.find_last_not_of('.');
        // Text made only of dots has no begin, and substr would throw on npos, hence the separate
        // empty result.
        trimmed = begin == std::string::npos ? std::string() : trimmed.substr(begin, end - begin + 1);
        if (trimmed == text) return trimmed;
        text = std::move(trimmed);
    }
}

}  // namespace

// Works on its own copy, so the caller's settings keep their marks. The look stays, because a
// preset may carry one.
DavurodSettings withoutPhotoMarks(DavurodSettings settings) {
    settings.heal.spots.clear();
    settings.faces.clear();
    return settings;
}

std::vector<DavurodPreset> DavurodPreset::makeBuiltIns() {
    std::vector<DavurodPreset> presets;
    for (const auto& entry : builtIns()) {
        DavurodPreset preset;
        preset.id = entry.id;
        preset.name = entry.name;
        preset.settings = DavurodSettings::defaults();
        // The adjustment must run after the defaults are assigned, or they would overwrite it.
        entry.adjust(preset.settings);
        preset.isBuiltIn = true;
        presets.push_back(std::move(preset));
    }
    return presets;
}

// These texts are kept apart from the builtIns table and matched by id: a built-in added there
// without a line here has no description.
std::optional<std::string> DavurodPreset::builtInDescription(std::string_view id) {
    static const std::pair<std::string_view, const char*> descriptions[] = {
        {"auto", "Подбирает настройки под каждое фото"},
        {"natural", "Золотая середина на каждый день"},
        {"delicate", "Минимум вмешательства, для репортажа"},
        {"beauty", "Безупречная кожа и яркий взгляд"},
        {"men", "Фактура и характер, без блеска"},
        {"wedding", "Нежная кожа и гладкое платье"},
        {"studio", "Чистый фон, объём и ровная одежда"},
        {"skin", "Глаза, зубы и фон остаются как есть"},
    };
    for (const auto& [key, text] : descriptions) {
        if (key == id) return std::string(text);
    }
    return std::nullopt;
}

std::optional<DavurodPreset> DavurodPreset::findByID(std::string_view id, const std::vector<DavurodPreset>& presets) {
    if (id == automaticPresetID) return std::nullopt;
    for (const auto& preset : presets) {
        if (preset.id == id) return preset;
    }
    return std::nullopt;
}

// Starts from a copy of the preset and puts the photograph's own parts back, so every tool value,
// including heal's amount and sensitivity, comes from the preset.
DavurodSettings DavurodPreset::apply(const DavurodSettings& photo) const {
    DavurodSettings out = settings;
    out.heal.spots = photo.heal.spots;
    out.faces = photo.faces;
    // The preset's look wins whenever it has an id; otherwise the photograph's look survives the
    // change of preset.
    if (settings.look.id.empty()) out.look = photo.look;
    return out;
}

std::string DavurodPreset::makeExchangeData() const {
    try {
        Json document = Json::object();
        document["name"] = name;
        // Converting from the ordered form to the sorted one applies at every depth, so nested
        // keys are sorted too. Marks are stripped again here in case the settings gained some
        // after the preset was made.
        document["settings"] = Json(withoutPhotoMarks(settings).encode());
        document["format"] = 1;
        if (createdAt) document["createdAt"] = platform::formatISO8601(*createdAt);
        if (note && !note->empty()) document["note"] = *note;
        return platform::writeJson(document, {platform::JsonLayout::pretty});
    } catch (const nlohmann::json::type_error& error) {
        // Text that is not UTF-8 has no JSON form either.
        throw platform::JsonWriteError(error.what());
    }
}

// Checks run from cheap to costly: size, syntax, required members, settings, then the name. Name
// and settings decide whether the file is accepted; a faulty date or note is merely dropped. The
// id comes from the caller, and isBuiltIn stays false whatever the file says.
std::optional<DavurodPreset> DavurodPreset::initFromExchangeData(std::string_view bytes, std::string id) {
    // Exactly 1048576 bytes still pass; one more is refused before any parsing.
    if (bytes.size() > maxPresetFileBytes) return std::nullopt;
    platform::ordered_json document;
    try {
        document = platform::parseJson(bytes);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    auto name = document.find("name");
    auto settings = document.find("settings");
    if (name == document.end() || !name->is_string() || settings == document.end() || !settings->is_object()) {
        return std::nullopt;
    }
    DavurodPreset preset;
    try {
        preset.settings = withoutPhotoMarks(DavurodSettings::initFromPartialJSONValue(*settings));
    } catch (const SettingsDecodeError&) {
        return std::nullopt;
    }
    preset.name = looks::sanitizeName(name->get_ref<const std::string&>());
    // Tested after sanitizing, since a name that was not empty in the file may be empty by now.
    if (preset.name.empty()) return std::nullopt;
    preset.id = std::move(id);
    if (auto created = document.find("createdAt"); created != document.end() && created->is_string()) {
        // A date that cannot be parsed leaves createdAt absent, while initFromDecoder throws for
        // the same text.
        preset.createdAt = platform::parseISO8601(created->get_ref<const std::string&>());
    }
    if (auto note = document.find("note"); note != document.end() && note->is_string()) {
        std::string trimmed = platform::trimWhitespaceAndNewlines(note->get_ref<const std::string&>());
        // A note of whitespace alone counts as no note, which keeps the rule that a present note
        // is not empty.
        if (!trimmed.empty()) preset.note = std::move(trimmed);
    }
    return preset;
}

std::string DavurodPreset::exportFileName() const {
    // Control characters (C0, DEL and C1) would make a file name other programs stumble over.
    std::string base;
    base.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, the bytes of Cyrillic and other non-ASCII letters are negative and
        // would pass the test for < 0x20, so they are compared as unsigned.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) continue;
        // In UTF-8 the C1 controls are C2 80 to C2 9F. Both bytes must go, since a lone C2 would
        // be broken text: the extra step skips the second. C2 A0, the no-break space, is outside
        // the range and is kept.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(name[i + 1]) >= 0x80) {
            ++i;
            continue;
        }
        base.push_back(c == '/' || c == ':' ? '-' : name[i]);
    }
    // Trimming follows the filter because dropping a control character can leave a space or dot at
    // either end. A name such as "..." ends up empty and is exported as "Preset.zrpreset".
    base = trimWhitespaceAndDots(std::move(base));
    if (base.empty()) base = "Preset";
    return base + ".zrpreset";
}

// Unlike the exchange form, this writes the settings as they stand and keeps the id and the
// built-in flag, so initFromDecoder can restore the whole record.
platform::ordered_json DavurodPreset::encode() const {
    platform::ordered_json out = platform::ordered_json::object();
    out["id"] = id;
    out["name"] = name;
    out["settings"] = settings.encode();
    out["isBuiltIn"] = isBuiltIn;
    if (createdAt) out["createdAt"] = platform::formatISO8601(*createdAt);
    if (note) out["note"] = *note;
    return out;
}

DavurodPreset DavurodPreset::initFromDecoder(const platform::ordered_json& document) {
    using Reason = SettingsDecodeError::Reason;
    if (!document.is_object()) throw SettingsDecodeError(Reason::wrongType, "", "expected an object");
    // Returns a reference into the document, so nothing is copied; it is valid only while the
    // document lives.
    auto member = [&](const char* key) -> const platform::ordered_json& {
        auto it = document.find(key);
        if (it == document.end()) throw SettingsDecodeError(Reason::missingKey, key, "missing key");
        return *it;
    };
    auto text = [&](const char* key) {
        const auto& value = member(key);
        if (!value.is_string()) throw SettingsDecodeError(Reason::wrongType, key, "expected a string");
        return value.get<std::string>();
    };
    DavurodPreset preset;
    preset.id = text("id");
    preset.name = text("name");
    // Paths in errors thrown from here start inside the settings, such as "heal.amount", without a
    // leading "settings".
    preset.settings = DavurodSettings::initFromDecoder(member("settings"));
    const auto& builtIn = member("isBuiltIn");
    if (!builtIn.is_boolean()) throw SettingsDecodeError(Reason::wrongType, "isBuiltIn", "expected true or false");
    preset.isBuiltIn = builtIn.get<bool>();
    // Optional means the key may be absent. A key that is present with null is still rejected as
    // wrongType.
    if (document.contains("createdAt")) {
        auto time = platform::parseISO8601(text("createdAt"));
        if (!time) throw SettingsDecodeError(Reason::dataCorrupted, "createdAt", "expected an ISO 8601 date");
        preset.createdAt = time;
    }
    if (document.contains("note")) preset.note = text("note");
    return preset;
}

}  // namespace zr::settings
