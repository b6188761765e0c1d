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

    // Mattify's zones (skin away from its rim and features, normalised texture energy; RG16F),
    // which follow the analysis alone.
    std::optional<imaging::Image> mattifyZones;

    // The last powder delta and the heal key it was made under.
    struct Powder {
        Key key;
        imaging::Image delta;
        // The fixed images it was made of and its noise, kept for a rebuild over windows after
        // a spot edit; absent when not kept.
        struct Images {
            imaging::Image smooth, fine, squares, probe, guidedFine, guidedCoarse;
            float tau = 0;
        };
        std::optional<Images> images;
    };
    // The powder's skin weight (R16F), which follows the analysis alone.
    std::optional<imaging::Image> powderWeight;
    // That weight faded where skin ends within the coarse band's reach (R16F); the analysis's too.
    std::optional<imaging::Image> powderInterior;
    std::optional<Powder> powder;

    // The robust band analysis of dodge and burn, kept while the image that reaches the stage
    // and the body choice stay the same.
    struct DodgeAnalysis {
        Key key;
        std::array<float, 3> tau{};             // micro, mid, large
        std::array<imaging::Image, 3> tensors;  // RGBA32F, work size
        imaging::Image local;                   // RGBA32F, work size
        imaging::Image form;
        // What the above are stretched or read from, kept for a rebuild over windows: the
        // squares (RGBA16F, work size), their reduced copy the thresholds are read from, and the
        // reduced local normalisation and tensors (RGBA32F). Empty when not kept.
        std::optional<imaging::Image> squares, probe, reducedLocal;
        std::array<std::optional<imaging::Image>, 3> reducedTensors;
    };
    std::optional<DodgeAnalysis> dodge;

    // The fixed images of the last mattify build and the running key they were made under: a
    // rebuild after a spot edit renders them over what changed alone.
    struct MattifyImages {
        Key key;
        imaging::Image lowpass, firstShine, shine;
    };
    std::optional<MattifyImages> mattify;

    // The fixed images of the last dodge-and-burn build (base, levels, analysis), likewise.
    struct DodgeImages {
        Key key;
        imaging::Image base;
        std::array<imaging::Image, 4> levels;
        DodgeAnalysis analysis;
    };
    std::optional<DodgeImages> dodgeImages;

    // Lets go of what follows the image that reaches a stage or the heal result; the skin
    // weights stay.
    void keepAnalysisCachesOnly() {
        powder.reset();
        dodge.reset();
        mattify.reset();
        dodgeImages.reset();
    }
};

}  // namespace zr::corrections
