/*
 * Builds portraits with marks of known kind and place, runs healing over them and scores what
 * became of each mark. plantPortrait analyses the photograph twice: the clean analysis goes to the
 * planting, the second one to the healing. runHealQuality then builds and composes the
 * corrections, reads the pixels back, and fills one outcome per mark along with the totals. It
 * only reads the planted portrait, so one portrait can serve several runs, for example with the
 * keep switches on and off.
 */
#include "support/HealQualityRun.h"

#include <cmath>

#include "compose/ComposePass.h"
#include "engine/DavurodEngine.h"
#include "platform/imaging/Filters.h"

namespace zr::testing_support {

using imaging::Image;
using imaging::Rect;

const std::vector<MarkRequest> kQualityMarks = {
    {MarkKind::freckleCluster, 1}, {MarkKind::mole, 2},         {MarkKind::flatNevus, 2},
    {MarkKind::strongPimple, 4},   {MarkKind::pimple, 2, 4.0},  {MarkKind::pimple, 2},
    {MarkKind::flatRed, 2},        {MarkKind::faintPigment, 3}, {MarkKind::thinLine, 1},
};

const std::vector<MarkRequest> kSkinRelativeMarks = {
    {MarkKind::darkMole, 2},
    {MarkKind::skinPapule, 3},
    {MarkKind::skinPapule, 1, 0, 0.5},
    {MarkKind::skinPapule, 1, 0, 0.7, true},
    {MarkKind::whitehead, 1},
    {MarkKind::duskyMark, 2},
    {MarkKind::duskyMark, 1, 0, 0.6, true},
};

engine::LoadedImage loadPortraitCase(const std::filesystem::path& portraits, const PortraitCase& c) {
    engine::LoadedImage loaded = engine::LoadedImage::load(portraits / c.file);
    // Rounds to whole pixels and crops to that size, so the image and `pixelSize` stay in step;
    // later steps take their dimensions from `pixelSize`. A width of 1001 at 0.25 becomes 250.
    auto resize = [&](double scale) {
        const int w = int(std::lround(loaded.pixelSize.width * scale)),
                  h = int(std::lround(loaded.pixelSize.height * scale));
        loaded.image = imaging::lanczosScale(loaded.image, scale).cropped(Rect(0, 0, w, h));
        loaded.pixelSize = {double(w), double(h)};
    };
    if (c.soft) {
        const double w = loaded.pixelSize.width, h = loaded.pixelSize.height;
        resize(0.25);
        // The factor comes from the rounded width, not a plain 4: 1001 shrinks to 250, and 1001 /
        // 250 = 4.004 restores 1001.
        resize(w / loaded.pixelSize.width);
        // The height was rounded separately and can overshoot: 1502 shrinks to 376, which grows to
        // 1506 at 4.004. The crop brings it back to 1502.
        loaded.image = loaded.image.cropped(Rect(0, 0, w, h));
        loaded.pixelSize = {w, h};
    }
    // Scaling follows softening, so the reduction to a quarter is always relative to the file's
    // own size.
    if (c.scale != 1) resize(c.scale);
    return loaded;
}

// With `keepOff` false the keep switches stay at whatever the defaults say; they are not forced
// on.
settings::DavurodSettings healOnlySettings(bool keepOff) {
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = false;
    s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = false;
    s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = s.powder.enabled = false;
    s.look = {};
    if (keepOff) s.heal.keepMoles = s.heal.keepFreckles = false;
    return s;
}

PlantedPortrait plantPortrait(const engine::DavurodEngine& engine, const std::filesystem::path& portraits,
                              const PortraitCase& c) {
    PlantedPortrait p;
    const engine::LoadedImage loaded = loadPortraitCase(portraits, c);
    p.width = int(loaded.pixelSize.width), p.height = int(loaded.pixelSize.height);
    const auto clean = analysis::PhotoAnalysis::init(loaded, engine, 1);
    // The case's own marks win over the skin-relative set, which wins over the standard one. The
    // seed makes the planting a property of the case.
    p.photo = plantMarks(engine, clean, readPixels(engine, loaded.image, p.width, p.height), p.width, p.height,
                         !c.marks.empty() ? c.marks : c.skinRelative ? kSkinRelativeMarks : kQualityMarks, c.seed);
    p.planted = loaded;
    p.planted.image = p.photo.plantedImage();
    // Healing must find the marks itself, so the analysis is made afresh from the planted picture;
    // the clean one was made before the marks existed.
    p.analysis = analysis::PhotoAnalysis::init(p.planted, engine, 1);
    return p;
}

bool decisionKindFits(MarkKind planted, corrections::HealDecision::Kind kind) {
    using Kind = corrections::HealDecision::Kind;
    switch (planted) {
        case MarkKind::pimple:
        case MarkKind::strongPimple:
        case MarkKind::flatRed:
        case MarkKind::papule:
            return kind == Kind::blemish || kind == Kind::redness;
        case MarkKind::pigmentSpot:
        case MarkKind::faintPigment:
            return kind == Kind::pigment;
        case MarkKind::mole:
        case MarkKind::flatNevus:
            return kind == Kind::mole;
        case MarkKind::freckleCluster:
            return kind == Kind::freckle;
        case MarkKind::skinPapule:
        case MarkKind::whitehead:
        case MarkKind::duskyMark:
            // Wider than for the pimples above: these marks may also be read as pigment.
            return kind == Kind::blemish || kind == Kind::redness || kind == Kind::pigment;
        case MarkKind::darkMole:
            return kind == Kind::mole;
        case MarkKind::thinLine:
            // A thin line is meant to be left alone, so no decision counts as fitting it.
            return false;
    }
    return false;
}

std::optional<corrections::HealDecision> decisionNear(const std::vector<corrections::HealDecision>& decisions,
                                                      const PlantedMark& m, int width, int height) {
    std::optional<corrections::HealDecision> best;
    // The starting distance is also the search limit: a radius of 5 gives 12 pixels. The
    // comparison is strict, so a decision exactly 12 away is not taken, and of two equally near
    // the earlier stays.
    double bestD = 2 * m.radius + 2;
    for (const auto& d : decisions) {
        // Decisions hold positions as fractions of the picture and marks hold pixels, hence the
        // multiplication.
        const double dist = std::hypot(d.x * width - m.x, d.y * height - m.y);
        if (dist < bestD) bestD = dist, best = d;
    }
    return best;
}

HealQualityRun runHealQuality(const std::shared_ptr<engine::DavurodEngine>& engine, const PlantedPortrait& p,
                              bool keepOff) {
    HealQualityRun run;
    const auto settings = healOnlySettings(keepOff);
    corrections::CorrectionBuilder builder(engine, p.analysis);
    const auto corrections = builder.build(settings, false);
    const Image out =
        compose::composeCorrections(p.planted.image, std::nullopt, p.analysis, corrections, settings, *engine, 1);
    run.output = readPixels(*engine, out, p.width, p.height);
    run.heal = builder.healResult();
    // The analysis measures at its working scale; dividing converts to full pixels, so 1.5 at a
    // scale of 0.5 becomes 3.
    run.textureSigma = p.analysis.textureSigma / p.analysis.workScale;
    // Stands in when there is no heal result, so every mark is still measured and simply has no
    // decision. It is a named variable because `decisions` is a reference to it.
    const std::vector<corrections::HealDecision> none;
    const auto& decisions = run.heal ? run.heal->decisions : none;
    for (const PlantedMark& m : p.photo.marks) {
        MarkOutcome o;
        o.mark = m;
        o.measure = measureMark(run.output, p.photo, m, run.textureSigma);
        o.decision = decisionNear(decisions, m, p.width, p.height);
        o.kindFits = o.decision && decisionKindFits(m.kind, o.decision->kind);
        o.textureMet = o.measure.texture >= kTextureLow && o.measure.texture <= kTextureHigh;
        o.rimMet = o.measure.rim >= kRimBound;
        o.toHeal = isBlemish(m.kind) || (keepOff && (m.kind == MarkKind::mole || m.kind == MarkKind::flatNevus ||
                                                     m.kind == MarkKind::pigmentSpot || m.kind == MarkKind::darkMole));
        // Clusters are judged dot by dot and enter neither `toHeal` nor `keepers`.
        if (m.kind == MarkKind::freckleCluster) {
            o.dots = int(m.dots.size());
            for (const auto& dot : m.dots) o.dotsKept += measureDotShare(run.output, p.photo, dot) >= kKeptShare;
            run.dots += o.dots, run.dotsKept += o.dotsKept;
        } else if (o.toHeal) {
            o.healed = o.measure.share <= kHealedShare;
            ++run.toHeal;
            run.healed += o.healed;
            // Counted among healed marks only, so the total to compare with is `healed`: of 5 to
            // heal with 4 healed, at most 4 can count here.
            run.healedTextureMet += o.healed && o.textureMet;
            run.healedRimMet += o.healed && o.rimMet;
            run.healedKindFits += o.healed && o.kindFits;
        } else {
            // All remaining marks are keepers, so switching the keeps off moves moles and nevi
            // from this count to `toHeal`.
            o.kept = o.measure.share >= kKeptShare;
            ++run.keepers;
            run.kept += o.kept;
        }
        // Moved last, since the totals above read the outcome.
        run.marks.push_back(std::move(o));
    }
    return run;
}

}  // namespace zr::testing_support
