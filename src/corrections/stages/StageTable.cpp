// The program's keyed stages, in the order each builds on the image the ones before it left. A
// stage is its file under corrections/stages (its entry beside its body) and its row here.
#include "corrections/CorrectionBuilder.h"

namespace zr::corrections {

using imaging::Image;
using settings::DavurodSettings;

std::optional<Image> mattifyStage(StageContext& context, const Image& input, const DavurodSettings& settings);
std::optional<Image> dodgeBurnStage(StageContext& context, const Image& input, const DavurodSettings& settings);
std::optional<Image> skinToneStage(StageContext& context, const Image& input, const DavurodSettings& settings);
std::optional<Image> volumeStage(StageContext& context, const Image& input, const DavurodSettings& settings);
std::optional<Image> fabricStage(StageContext& context, const Image& input, const DavurodSettings& settings);

CorrectionBuilder::StageOperations CorrectionBuilder::StageOperations::program() {
    StageOperations o;
    o.heal = [](CorrectionBuilder& b, const settings::HealSettings& s, const Key& key, bool spare) {
        return b.buildHeal(s, key, spare);
    };
    o.stages = {
        {"mattify", "mattify", mattifyStage, &WorkCorrections::matte},
        {"dodge and burn", "dodgeBurn", dodgeBurnStage, &WorkCorrections::dodgeBurn},
        {"skin tone", "skinTone", skinToneStage, &WorkCorrections::skinTone},
        {"volume", "volume", volumeStage, &WorkCorrections::volume},
        {"fabric", "fabric", fabricStage, &WorkCorrections::fabric},
    };
    o.backdrop = [](CorrectionBuilder& b, const settings::BackdropSettings& s, const Key& key) {
        return b.buildBackdrop(s, key);
    };
    o.powder = [](CorrectionBuilder& b, const Image& healDelta, const Key& healKey) {
        return b.buildPowder(healDelta, healKey);
    };
    return o;
}

}  // namespace zr::corrections
