/*
 * Converts the retouching settings to JSON and back. Plain numbers and flags go through one shared
 * field list per record, which drives both writing and strict reading, so their keys cannot drift
 * apart; spots, faces and the look are handled by hand. Reading stops at the first defect with an
 * error that carries the path to it. Powder, faces and a spot's origin are read leniently and fall
 * back instead. Values are not checked against a range here.
 */
#include "settings/DavurodSettings.h"

#include <type_traits>

#include "settings/SettingsDecodeError.h"
#include "settings/SettingsFields.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;
using Reason = SettingsDecodeError::Reason;

// Members of the root have no leading dot: "" and "master" give "master", while "heal" and
// "amount" give "heal.amount".
std::string childPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// --- writing ---

template <class R>
Json writeFields(const R& record) {
    Json out = Json::object();
    // Keys appear in the order the field list is visited. The list can hold only numbers and
    // flags, as readFieldsStrictly reads nothing else, so heal's spots are added separately by
    // writeHeal.
    detail::forEachField<R>([&](const auto& field) { out[std::string(field.key)] = record.*field.member; });
    return out;
}

Json writeSpot(const HealSpot& spot) {
    Json out = Json::object();
    out["x"] = spot.x;
    out["y"] = spot.y;
    out["radius"] = spot.radius;
    out["protect"] = spot.protect;
    // Written only when set, so a spot without an origin reads back without one.
    if (spot.origin) out["origin"] = std::string(rawValue(*spot.origin));
    return out;
}

Json writeFace(const FaceOverride& face) {
    Json out = Json::object();
    out["x"] = face.x;
    out["y"] = face.y;
    out["width"] = face.width;
    out["height"] = face.height;
    out["finish"] = face.finish;
    out["strength"] = face.strength;
    out["source"] = std::string(rawValue(face.source));
    return out;
}

Json writeHeal(const HealSettings& heal) {
    Json out = writeFields(heal);
    Json spots = Json::array();
    for (const auto& spot : heal.spots) spots.push_back(writeSpot(spot));
    out["spots"] = std::move(spots);
    return out;
}

// --- strict reading ---

const Json& requireMember(const Json& object, std::string_view key, const std::string& path) {
    // The caller must have checked that this is an object: find on any other kind reports nothing
    // found, and the error would say missingKey instead of wrongType. The result refers into the
    // object and must not outlive it.
    auto it = object.find(std::string(key));
    if (it == object.end()) throw SettingsDecodeError(Reason::missingKey, childPath(path, key), "missing key");
    return *it;
}

double requireNumber(const Json& value, const std::string& path) {
    // Whole numbers pass as well, so 1 reads as 1.0; a number in quotes does not.
    if (!value.is_number()) throw SettingsDecodeError(Reason::wrongType, path, "expected a number");
    return value.get<double>();
}

bool requireFlag(const Json& value, const std::string& path) {
    if (!value.is_boolean()) throw SettingsDecodeError(Reason::wrongType, path, "expected true or false");
    return value.get<bool>();
}

const Json& requireObject(const Json& value, const std::string& path) {
    if (!value.is_object()) throw SettingsDecodeError(Reason::wrongType, path, "expected an object");
    return value;
}

const Json& requireArray(const Json& value, const std::string& path) {
    if (!value.is_array()) throw SettingsDecodeError(Reason::wrongType, path, "expected an array");
    return value;
}

// Fills the record from the shared field list, with the member's C++ type choosing the check.
// Every listed key must be present. A throw leaves the record half filled, so callers pass a local
// one that is then discarded.
template <class R>
void readFieldsStrictly(const Json& object, R& record, const std::string& path) {
    detail::forEachField<R>([&](const auto& field) {
        std::string at = childPath(path, field.key);
        const Json& value = requireMember(object, field.key, path);
        using T = std::remove_cvref_t<decltype(record.*field.member)>;
        if constexpr (std::is_same_v<T, bool>) {
            record.*field.member = requireFlag(value, at);
        } else {
            record.*field.member = requireNumber(value, at);
        }
    });
}

// Reads one top-level member as a record. Its key doubles as the start of the error path, so a bad
// amount under "teeth" is reported as "teeth.amount".
template <class R>
R readRecord(const Json& document, std::string_view key) {
    std::string path(key);
    const Json& object = requireObject(requireMember(document, key, ""), path);
    R record;
    readFieldsStrictly(object, record, path);
    return record;
}

// Lenient members: a missing key, null or a value of another kind keeps the fallback.
double numberOr(const Json& object, const char* key, double fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// A missing key, null or a value that is not text gives nothing; the caller chooses what that
// means.
template <class E>
std::optional<E> enumOrNothing(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return fromRawValue<E>(it->get_ref<const std::string&>());
}

// The geometry and the protect flag are required, since a spot has no use without them. An
// unusable origin only leaves that member empty.
HealSpot readSpot(const Json& value, const std::string& path) {
    const Json& object = requireObject(value, path);
    HealSpot spot;
    spot.x = requireNumber(requireMember(object, "x", path), childPath(path, "x"));
    spot.y = requireNumber(requireMember(object, "y", path), childPath(path, "y"));
    spot.radius = requireNumber(requireMember(object, "radius", path), childPath(path, "radius"));
    spot.protect = requireFlag(requireMember(object, "protect", path), childPath(path, "protect"));
    spot.origin = enumOrNothing<SpotOrigin>(object, "origin");
    return spot;
}

HealSettings readHeal(const Json& document) {
    HealSettings heal = readRecord<HealSettings>(document, "heal");
    // readRecord has already proved that "heal" exists and is an object, so this lookup cannot
    // fail.
    const Json& object = document.at("heal");
    const Json& spots = requireArray(requireMember(object, "spots", "heal"), "heal.spots");
    for (std::size_t i = 0; i < spots.size(); ++i)
        heal.spots.push_back(readSpot(spots[i], elementPath("heal.spots", i)));
    return heal;
}

// The powder object itself is required, but its members are not: an empty object gives powder
// switched off with the default amount.
PowderSettings readPowder(const Json& document) {
    const Json& object = requireObject(requireMember(document, "powder", ""), "powder");
    PowderSettings powder;
    auto enabled = object.find("enabled");
    // Anything but a JSON true means off, whatever default the struct declares.
    powder.enabled = enabled != object.end() && enabled->is_boolean() && enabled->get<bool>();
    powder.amount = numberOr(object, "amount", PowderSettings{}.amount);
    return powder;
}

// Each member falls back to the value the new FaceOverride already holds. The argument must be an
// object, which readFaces checks, so a stray number in the array still throws with a path such as
// "faces[1]".
FaceOverride readFace(const Json& object) {
    FaceOverride face;
    face.x = numberOr(object, "x", face.x);
    face.y = numberOr(object, "y", face.y);
    face.width = numberOr(object, "width", face.width);
    face.height = numberOr(object, "height", face.height);
    face.finish = numberOr(object, "finish", face.finish);
    face.strength = numberOr(object, "strength", face.strength);
    // Without a usable source the override counts as the user's own.
    face.source = enumOrNothing<FaceOverride::Source>(object, "source").value_or(FaceOverride::Source::user);
    return face;
}

std::vector<FaceOverride> readFaces(const Json& document) {
    const Json& faces = requireArray(requireMember(document, "faces", ""), "faces");
    std::vector<FaceOverride> out;
    out.reserve(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        out.push_back(readFace(requireObject(faces[i], elementPath("faces", i))));
    return out;
}

}  // namespace

// The base class is initialized first, so the message is composed before path and description are
// moved into the members. It reads "heal.amount: expected a number", or just the description when
// the path is empty.
SettingsDecodeError::SettingsDecodeError(Reason reason, std::string path, std::string description)
    : std::runtime_error(path.empty() ? description : path + ": " + description), reason_(reason),
      path_(std::move(path)), description_(std::move(description)) {}

double TasteMix::value(ToolGroup group) const {
    switch (group) {
        case ToolGroup::skin:
            return skin;
        case ToolGroup::face:
            return face;
        case ToolGroup::shape:
            // Shape leaves the switch and returns below, which gives every path a return value.
            break;
    }
    return shape;
}

platform::ordered_json TasteMix::encode() const { return writeFields(*this); }

TasteMix TasteMix::initFromDecoder(const platform::ordered_json& value) {
    TasteMix mix;
    // The empty path means the mix is the root here, so errors name "skin"; within the full
    // settings they name "mix.skin".
    readFieldsStrictly(requireObject(value, ""), mix, "");
    return mix;
}

// One shared instance, built on first use and alive until the program ends, so callers may hold
// the reference. Anyone who wants to change values must copy it first.
const DavurodSettings& DavurodSettings::defaults() {
    static const DavurodSettings value{};
    return value;
}

platform::ordered_json DavurodSettings::encode() const {
    Json out = Json::object();
    out["master"] = master;
    out["mix"] = mix.encode();
    out["heal"] = writeHeal(heal);
    out["dodgeBurn"] = writeFields(dodgeBurn);
    out["skinTone"] = writeFields(skinTone);
    out["mattify"] = writeFields(mattify);
    out["eyeWhites"] = writeFields(eyeWhites);
    out["eyeBrilliance"] = writeFields(eyeBrilliance);
    out["teeth"] = writeFields(teeth);
    out["volume"] = writeFields(volume);
    out["backdrop"] = writeFields(backdrop);
    out["fabric"] = writeFields(fabric);
    out["powder"] = writeFields(powder);
    out["look"] = look.toJson();
    Json faceArray = Json::array();
    for (const auto& face : faces) faceArray.push_back(writeFace(face));
    // Written even with no faces, because readFaces requires the array.
    out["faces"] = std::move(faceArray);
    // Throws JsonWriteError on NaN or infinity: JSON has no form for them.
    return platform::withIntegralNumbers(out);
}

std::string DavurodSettings::encodeText() const { return platform::writeJson(encode()); }

DavurodSettings DavurodSettings::initFromDecoder(const platform::ordered_json& document) {
    // Must come before the member lookups, which rely on having an object.
    requireObject(document, "");
    DavurodSettings out;
    out.master = requireNumber(requireMember(document, "master", ""), "master");
    out.mix = readRecord<TasteMix>(document, "mix");
    out.heal = readHeal(document);
    out.dodgeBurn = readRecord<DodgeBurnSettings>(document, "dodgeBurn");
    out.skinTone = readRecord<SkinToneSettings>(document, "skinTone");
    out.mattify = readRecord<MattifySettings>(document, "mattify");
    out.eyeWhites = readRecord<EyeWhitesSettings>(document, "eyeWhites");
    out.eyeBrilliance = readRecord<EyeBrillianceSettings>(document, "eyeBrilliance");
    out.teeth = readRecord<TeethSettings>(document, "teeth");
    out.volume = readRecord<VolumeSettings>(document, "volume");
    out.backdrop = readRecord<BackdropSettings>(document, "backdrop");
    out.fabric = readRecord<FabricSettings>(document, "fabric");
    out.powder = readPowder(document);
    // Only the object's presence and kind are checked here; its content is left to LookSettings.
    out.look = looks::LookSettings::fromJson(requireObject(requireMember(document, "look", ""), "look"));
    out.faces = readFaces(document);
    return out;
}

}  // namespace zr::settings
