// Powder: pores and small unevenness hidden, fine grain kept.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildPowder(const Image&, const Key&) { return std::nullopt; }

}  // namespace zr::corrections
