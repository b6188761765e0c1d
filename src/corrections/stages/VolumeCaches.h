#pragma once
// The masks of the volume stage, one set per bodyToo. They depend only on the analysis, so
// they are made once and live as long as the builder.
#include <array>
#include <optional>

#include "corrections/CorrectionBuilder.h"
#include "platform/imaging/Image.h"

namespace zr::corrections {

// All three R16F over the working rectangle.
struct CorrectionBuilder::VolumeWeights {
    imaging::Image weight;   // skin the stage shapes
    imaging::Image guarded;  // eyes and the features' exclusion, softened
    imaging::Image smooth;   // the weight softened, so the relief fades out at the skin's edge
};

struct CorrectionBuilder::VolumeCaches {
    // Index 1 with the body, 0 the faces only.
    std::array<std::optional<VolumeWeights>, 2> weights;
};

}  // namespace zr::corrections
