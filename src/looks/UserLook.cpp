/*
 * Converts a look's index entry to JSON and back. Reading is strict: member checks that each key
 * is there with the exact JSON type, and the first failure throws, so no partly filled look is
 * returned. Keys it does not know are ignored.
 */
#include "looks/UserLook.h"

#include <stdexcept>

namespace zr::looks {
namespace {

const platform::ordered_json& member(const platform::ordered_json& object, const char* key,
                                     nlohmann::json::value_t type) {
    auto found = object.find(key);
    // No conversion between kinds: a "hidden" of 0 is refused, not read as false.
    if (found == object.end() || found->type() != type)
        throw std::invalid_argument(std::string("look index entry: ") + key);
    return *found;
}

}  // namespace

nlohmann::json UserLook::toJson() const {
    // fromJson reads these same key names, so a change here must be made there too. Fractions of a
    // second in importedAt are lost, so a look read back may not equal the one written.
    return {{"hidden", hidden},
            {"id", id},
            {"importedAt", platform::formatISO8601(importedAt)},
            {"monochrome", monochrome},
            {"name", name},
            {"sourceFileName", sourceFileName},
            {"space", std::string(rawValue(space))}};
}

UserLook UserLook::fromJson(const platform::ordered_json& value) {
    using Type = nlohmann::json::value_t;
    if (!value.is_object()) throw std::invalid_argument("look index entry is not an object");
    UserLook look;
    look.hidden = member(value, "hidden", Type::boolean).get<bool>();
    look.id = member(value, "id", Type::string).get<std::string>();
    const auto date = platform::parseISO8601(member(value, "importedAt", Type::string).get<std::string>());
    // Text of the right type may still not be a date, which must fail like a wrong type.
    if (!date) throw std::invalid_argument("look index entry: importedAt");
    look.importedAt = *date;
    look.monochrome = member(value, "monochrome", Type::boolean).get<bool>();
    look.name = member(value, "name", Type::string).get<std::string>();
    look.sourceFileName = member(value, "sourceFileName", Type::string).get<std::string>();
    const auto space = lutSpaceFromRaw(member(value, "space", Type::string).get<std::string>());
    if (!space) throw std::invalid_argument("look index entry: space");
    look.space = *space;
    return look;
}

}  // namespace zr::looks
