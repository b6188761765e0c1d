#pragma once
// The caches of the mattify, powder and dodge-and-burn stages. They depend on the analysis
// (skin weights) or on the image that reaches a stage (powder delta, dodge analysis) and live
// as long as the builder.
#include <array>
#include <optional>

#include "corrections/CorrectionBuilder.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

struct CorrectionBuilder::SkinCaches {
    // The skin weight of mattify and the tone field, and the strict one of dodge and burn
    // (face-part zones taken out); index 1 with the body, 0 the faces only. R16F.
    std::array<std::optional<imaging::Image>, 2> storedSkins;
    std::array<std::optional<imaging::Image>, 2> strictSkins;

    // The last powder delta and the heal key it was made under.
    struct Powder {
        Key key;
        imaging::Image delta;
    };
    std::optional<Powder> powder;

    // The robust band analysis of dodge and burn, kept while the image that reaches the stage
    // and the body choice stay the same.
    struct DodgeAnalysis {
        Key key;
        std::array<float, 3> tau{};             // micro, mid, large
        std::array<imaging::Image, 3> tensors;  // RGBA32F, work size
        imaging::Image local;                   // RGBA32F, work size
        imaging::Image form;
    };
    std::optional<DodgeAnalysis> dodge;
};

}  // namespace zr::corrections
