#pragma once
// Every retouch parameter of one photograph: the overall strength, the three group strengths,
// one record per tool, the powder, the colour look and the per-face overrides. A plain value;
// the JSON key of every field is its name, written in declaration order.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/look/LookSettings.h"
#include "platform/Json.h"
#include "settings/DavurodTool.h"

namespace zr::settings {

// Strengths of the tool groups, each 0…1.5.
struct TasteMix {
    double skin = 1;
    double face = 1;
    double shape = 1;

    double value(ToolGroup group) const;
    friend bool operator==(const TasteMix&, const TasteMix&) = default;

    platform::ordered_json encode() const;
    // Strict: all three keys, each a number. Throws SettingsDecodeError.
    static TasteMix initFromDecoder(const platform::ordered_json& value);
};

// One manual spot of the heal brush or the decision map. Positions are fractions of the image
// width and height, the radius a fraction of the longer side.
struct HealSpot {
    double x = 0;
    double y = 0;
    double radius = 0;
    bool protect = false;              // true: protected from healing; false: to heal
    std::optional<SpotOrigin> origin;  // absent when the source was not recorded

    // x and y clamped to 0…1, radius to 0.0002…0.25; nothing when the centre is not finite or
    // the radius is not a finite number above 0.
    std::optional<HealSpot> sanitize() const;
    friend bool operator==(const HealSpot&, const HealSpot&) = default;
};

// An override of the finish and strength for one face, by its rectangle in image fractions.
struct FaceOverride {
    enum class Source { user, guardFix, guardAuto };

    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    double width = std::numeric_limits<double>::quiet_NaN();
    double height = std::numeric_limits<double>::quiet_NaN();
    double finish = 1;
    double strength = 1;
    Source source = Source::user;

    // Nothing unless the rectangle is finite, not empty and reaches into the image; finish and
    // strength become 1 when not finite, else are clamped to 0…1. The rectangle is never clamped.
    std::optional<FaceOverride> sanitize() const;
    friend bool operator==(const FaceOverride&, const FaceOverride&) = default;
};

template <>
struct RawValues<FaceOverride::Source> {
    static constexpr std::array<std::string_view, 3> names{"user", "guardFix", "guardAuto"};
};

// The ten tool records all begin with enabled and amount; their numbers are 0…1 unless noted.
struct HealSettings {
    bool enabled = true;
    double amount = 0.9;
    double sensitivity = 0.55;
    double smallest = 0;
    double largest = 1;
    double redness = 0.65;
    double texture = 0.9;
    bool keepMoles = true;
    bool keepFreckles = true;
    bool bodyToo = true;
    double bumps = 0.5;
    std::vector<HealSpot> spots;  // at most 600 after sanitising, the newest kept
    friend bool operator==(const HealSettings&, const HealSettings&) = default;
};

struct DodgeBurnSettings {
    bool enabled = true;
    double amount = 0.6;
    double micro = 0.55;
    double mid = 0.5;
    double large = 0.3;
    double underEyes = 0.35;
    bool bodyToo = true;
    friend bool operator==(const DodgeBurnSettings&, const DodgeBurnSettings&) = default;
};

struct SkinToneSettings {
    bool enabled = true;
    double amount = 0.6;
    double evenness = 0.6;
    double redness = 0.4;
    double warmth = 0;      // -1…1: cooler to warmer
    double saturation = 0;  // -1…1: paler to richer
    bool bodyToo = true;
    friend bool operator==(const SkinToneSettings&, const SkinToneSettings&) = default;
};

struct MattifySettings {
    bool enabled = true;
    double amount = 0.5;
    double sensitivity = 0.5;
    double keepGlow = 0.4;
    double colorRestore = 0.6;
    friend bool operator==(const MattifySettings&, const MattifySettings&) = default;
};

struct EyeWhitesSettings {
    bool enabled = true;
    double amount = 0.5;
    double vessels = 0.6;
    double brightness = 0.35;
    double keepShading = 0.6;
    friend bool operator==(const EyeWhitesSettings&, const EyeWhitesSettings&) = default;
};

struct EyeBrillianceSettings {
    bool enabled = true;
    double amount = 0.45;
    double brightness = 0.3;
    double saturation = 0.2;
    friend bool operator==(const EyeBrillianceSettings&, const EyeBrillianceSettings&) = default;
};

struct TeethSettings {
    bool enabled = true;
    double amount = 0.5;
    double brightness = 0.3;
    double precision = 0.6;
    friend bool operator==(const TeethSettings&, const TeethSettings&) = default;
};

struct VolumeSettings {
    bool enabled = false;
    double amount = 0.6;
    double highlights = 0.6;
    double shadows = 0.6;
    double scale = 0.5;
    bool bodyToo = false;
    friend bool operator==(const VolumeSettings&, const VolumeSettings&) = default;
};

struct BackdropSettings {
    bool enabled = false;
    double amount = 0.7;
    double scale = 0.5;
    double edgeProtection = 0.5;
    double grain = 0.8;
    double dust = 0.7;
    friend bool operator==(const BackdropSettings&, const BackdropSettings&) = default;
};

struct FabricSettings {
    bool enabled = false;
    double amount = 0.5;
    double scale = 0.5;
    double protectPatterns = 0.6;
    friend bool operator==(const FabricSettings&, const FabricSettings&) = default;
};

// Not a tool: no group of its own, scaled by the skin strength.
struct PowderSettings {
    bool enabled = false;
    double amount = 0.75;
    friend bool operator==(const PowderSettings&, const PowderSettings&) = default;
};

struct DavurodSettings {
    double master = 1;  // 0…1.5, scales every tool and the powder
    TasteMix mix;
    HealSettings heal;
    DodgeBurnSettings dodgeBurn;
    SkinToneSettings skinTone;
    MattifySettings mattify;
    EyeWhitesSettings eyeWhites;
    EyeBrillianceSettings eyeBrilliance;
    TeethSettings teeth;
    VolumeSettings volume;
    BackdropSettings backdrop;
    FabricSettings fabric;
    PowderSettings powder;
    looks::LookSettings look;
    std::vector<FaceOverride> faces;

    // The default construction, built once per process (safe from any thread).
    static const DavurodSettings& defaults();

    // Field by field with IEEE equality: NaN equals nothing, 0 equals -0.
    friend bool operator==(const DavurodSettings&, const DavurodSettings&) = default;
    bool isEqual(const DavurodSettings& other) const { return *this == other; }

    // --- JSON ---
    // All fifteen keys in declaration order; throws platform::JsonWriteError on a non-finite number.
    platform::ordered_json encode() const;
    // encode() as compact JSON text with shortest numbers.
    std::string encodeText() const;
    // Strict reading of a complete document; throws SettingsDecodeError. Does not clamp.
    static DavurodSettings initFromDecoder(const platform::ordered_json& document);
    // Lenient reading: whatever the document does not give validly takes the default, and the
    // result is sanitised. Throws SettingsDecodeError when the data is not JSON, its top level
    // is neither an object nor an array, or a heal spot is malformed.
    static DavurodSettings initFromPartialJSON(std::string_view data);
    static DavurodSettings initFromPartialJSONValue(const platform::ordered_json& document);

    // --- operations ---
    // Every number brought into its range; invalid spots and overrides dropped. Never fails.
    DavurodSettings sanitize() const;
    // A copy without the fields that do not change the built corrections (strengths, look, faces…).
    DavurodSettings makeCorrectionsKey() const;
    // Whether any tool or the powder changes the image at all; the look does not count.
    bool hasEffect() const;

    // Inspector edits of one tool.
    void setToolAmount(DavurodTool tool, double value);
    bool isToolActive(DavurodTool tool) const;
    double toolAmount(DavurodTool tool) const;
    void toggleTool(DavurodTool tool);
    void resetTool(DavurodTool tool);
    // The defaults with every tool switched off.
    static DavurodSettings makeAllOff();
    // Turns the wanted effective strengths held in the amounts into slider amounts.
    void invertAmountBoost();

    // Calls f with the member pointer of the tool's record (e.g. &DavurodSettings::heal).
    template <class F>
    static decltype(auto) withToolRecord(DavurodTool tool, F&& f);
};

template <class F>
decltype(auto) DavurodSettings::withToolRecord(DavurodTool tool, F&& f) {
    switch (tool) {
        case DavurodTool::heal:
            return f(&DavurodSettings::heal);
        case DavurodTool::dodgeBurn:
            return f(&DavurodSettings::dodgeBurn);
        case DavurodTool::skinTone:
            return f(&DavurodSettings::skinTone);
        case DavurodTool::mattify:
            return f(&DavurodSettings::mattify);
        case DavurodTool::eyeWhites:
            return f(&DavurodSettings::eyeWhites);
        case DavurodTool::eyeBrilliance:
            return f(&DavurodSettings::eyeBrilliance);
        case DavurodTool::teeth:
            return f(&DavurodSettings::teeth);
        case DavurodTool::volume:
            return f(&DavurodSettings::volume);
        case DavurodTool::backdrop:
            return f(&DavurodSettings::backdrop);
        case DavurodTool::fabric:
            break;
    }
    return f(&DavurodSettings::fabric);
}

// Merges a JSON tree into a base tree: objects key by key (keys the base lacks are dropped),
// anything else taken from the overlay only when it is of the base's kind. Flags and numbers
// never replace one another. Never fails.
platform::ordered_json mergeJSONObjects(const platform::ordered_json& base, const platform::ordered_json& overlay);

}  // namespace zr::settings
