#pragma once
// The colour look chosen for a photograph, carried inside the retouch settings.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Json.h"

namespace zr::looks {

struct LookSettings {
    std::string id;    // empty: no look chosen
    std::string name;  // display name remembered with the choice
    double amount = 1;
    double color = 1;
    double tone = 1;
    double protect = 0.7;
    double skinFilter = 0;
    double grain = 0;
    double grainSize = 0.5;
    std::int64_t model = 1;

    static const LookSettings& defaults();

    // The closed ranges sanitize() clamps the numbers to.
    struct Range {
        double low;
        double high;
    };
    static constexpr Range strengthRange{0, 2};  // amount, color and tone
    static constexpr Range fractionRange{0, 1};  // protect, grain and grainSize
    static constexpr Range skinFilterRange{-1, 1};

    // Invalid id emptied, name cleaned, numbers clamped (non-finite: default). Never fails.
    LookSettings sanitize() const;

    // "<name> · <amount as a whole percent>" when a look is chosen with an amount of at least
    // 0.005, else "выкл".
    std::string summaryText() const;

    // Numbers compare as numbers: 0 equals -0, NaN equals nothing.
    friend bool operator==(const LookSettings&, const LookSettings&) = default;

    // All ten keys in declaration order. Throws platform::JsonWriteError on a non-finite number.
    platform::ordered_json toJson() const;
    // Lenient: missing, null or ill-typed keys take the default. Throws
    // nlohmann::json::type_error when the value is not an object.
    static LookSettings fromJson(const platform::ordered_json& value);
};

}  // namespace zr::looks

// Equal values hash alike: 0 and -0 give the same hash.
template <>
struct std::hash<zr::looks::LookSettings> {
    std::size_t operator()(const zr::looks::LookSettings& look) const noexcept;
};
