#pragma once
// How a built-in look was graded. The look renders from its table; the recipe describes the
// table (the table generator reads it) and marks black-and-white looks by their mono mix.
#include <array>
#include <optional>
#include <vector>

namespace zr::looks {

struct LookRecipe {
    struct Tint {
        double hue = 0;  // degrees
        double amount = 0;
        friend bool operator==(const Tint&, const Tint&) = default;
    };
    struct HueBand {
        double center = 0;  // degrees
        double width = 0;   // degrees
        double hueShift = 0;
        double saturation = 1;
        friend bool operator==(const HueBand&, const HueBand&) = default;
    };

    double contrast = 0;
    double gamma = 1;
    double blackLift = 0;
    double whiteRoll = 0;
    double saturation = 1;
    Tint shadowTint;
    Tint highlightTint;
    std::vector<HueBand> bands;
    double skinProtect = 0;
    double skinKeep = 0;
    std::optional<std::array<double, 3>> monoMix;  // channel weights of a black-and-white mix

    friend bool operator==(const LookRecipe&, const LookRecipe&) = default;
};

}  // namespace zr::looks
