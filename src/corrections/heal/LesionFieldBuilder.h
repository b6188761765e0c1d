#pragma once
// Makes and keeps the lesion field of one photo analysis: the basis once per value of the heal
// "body too" switch, and the last field with the sensitivity and redness it was made for. Lives
// as long as the analysis it was made for; the correction builder holds one and calls it under
// its lock, from one thread at a time.
#include <functional>
#include <map>
#include <optional>

#include "corrections/heal/LesionField.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}
namespace zr::analysis {
struct PhotoAnalysis;
}

namespace zr::corrections {

class LesionFieldBuilder {
public:
    // The guard mask (nose, lips, eyes and brows, under the eyes) over the working rectangle,
    // materialised as R16F; called at most once per basis. Its errors are thrown on.
    using GuardSource = std::function<imaging::Image()>;

    // The engine and the analysis must outlive the builder. Without reduced grids every scale
    // runs at working size (the reference the reduced ones are held to).
    LesionFieldBuilder(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis, GuardSource guard,
                       bool reducedGrids = true);

    // The field for these heal settings from the heal weight image (channel 0 used) and the
    // heal basis's low-pass Lab. The stored field when bodyToo, sensitivity and redness are the
    // ones it was made for (exactly equal), its byte maps kept; otherwise a new field, which
    // replaces the stored one with its byte maps cleared. Throws the errors of materialisation
    // and read-back; the stored field is then untouched.
    LesionField lesionField(const settings::HealSettings& settings, const imaging::Image& weights,
                            const imaging::Image& lowpass);
    // The uncached field.
    LesionField makeLesionField(const settings::HealSettings& settings, const imaging::Image& weights,
                                const imaging::Image& lowpass);
    // The basis for bodyToo: the stored one when there is one (the images are then ignored).
    FieldBasis makeFieldBasis(bool bodyToo, const imaging::Image& weights, const imaging::Image& lowpass);
    // A photo without faces: a multiplier over the working rectangle that takes out strongly
    // coloured patches whose hue lies well below the skin's and that are mostly not skin;
    // nothing when nothing is taken out or the data do not serve. Throws read-back errors.
    std::optional<imaging::Image> makeOffHueMask() const;

    // The last field and its byte maps; the heal stage stores what it reads back here.
    std::optional<FieldResult>& fieldResult() { return fieldResult_; }
    const std::optional<FieldResult>& fieldResult() const { return fieldResult_; }
    bool hasBasis(bool bodyToo) const { return bases_.count(bodyToo) != 0; }

private:
    // Over the faces' windows, the papules the under-eye band or the density gate would hold back
    // that pass their own surroundings' tests (GuardedPapules), as (release, 1 − release) (RG16F
    // over the working rectangle); nothing when none pass. Throws read-back errors.
    std::optional<imaging::Image> makeGuardedPapuleRelease(const FieldBasis& basis, const imaging::Image& blobMax,
                                                           const imaging::Image& gate) const;

    const engine::DavurodEngine& engine_;
    const analysis::PhotoAnalysis& analysis_;
    GuardSource guard_;
    bool reducedGrids_ = true;
    std::map<bool, FieldBasis> bases_;
    std::optional<FieldResult> fieldResult_;
};

}  // namespace zr::corrections
