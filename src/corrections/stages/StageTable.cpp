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
// Healing, the backdrop and powder are keyed apart from the table.
CorrectionBuilder::HealResult healStage(StageContext& context, const settings::HealSettings& settings,
                                        const CorrectionBuilder::Key& key, bool spare);
CorrectionBuilder::BackdropResult backdropStage(StageContext& context, const settings::BackdropSettings& settings,
                                                const CorrectionBuilder::Key& key);
std::optional<Image> powderStage(StageContext& context, const Image& healDelta, const CorrectionBuilder::Key& healKey);

CorrectionBuilder::StageOperations CorrectionBuilder::StageOperations::program() {
    StageOperations o;
    o.heal = healStage;
    o.stages = {
        {"mattify", "mattify", mattifyStage, &WorkCorrections::matte},
        {"dodge and burn", "dodgeBurn", dodgeBurnStage, &WorkCorrections::dodgeBurn},
        {"skin tone", "skinTone", skinToneStage, &WorkCorrections::skinTone},
        // Automatic settings read nothing of these.
        {"volume", "volume", volumeStage, &WorkCorrections::volume, false},
        {"fabric", "fabric", fabricStage, &WorkCorrections::fabric, false},
    };
    o.backdrop = backdropStage;
    o.powder = powderStage;
    return o;
}

}  // namespace zr::corrections
