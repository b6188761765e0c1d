#pragma once
// One imported look as the user look index lists it.
#include <nlohmann/json.hpp>

#include <string>

#include "looks/LUTSpace.h"
#include "platform/DateText.h"
#include "platform/Json.h"

namespace zr::looks {

struct UserLook {
    std::string id;  // "user." + the table's content identifier
    std::string name;
    LUTSpace space = LUTSpace::sRGB;
    bool monochrome = false;
    std::string sourceFileName;
    platform::SystemTime importedAt;  // to the second in the index
    bool hidden = false;

    friend bool operator==(const UserLook&, const UserLook&) = default;

    // The seven keys (sorted by the JSON type), importedAt as ISO 8601 in UTC.
    nlohmann::json toJson() const;
    // Every key required with its type; throws std::invalid_argument otherwise.
    static UserLook fromJson(const platform::ordered_json& value);
};

}  // namespace zr::looks
