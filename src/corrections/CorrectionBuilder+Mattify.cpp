// Mattify: oily shine taken down without greying the skin.
#include "corrections/CorrectionBuilder.h"

#include "engine/ImageOps.h"

namespace zr::corrections {

using imaging::Image;

// Not written yet: nothing to do clears what an earlier shine measure left.
std::optional<Image> CorrectionBuilder::buildMattify(const Image&, const settings::MattifySettings&) {
    shine() = {};
    return std::nullopt;
}

}  // namespace zr::corrections
