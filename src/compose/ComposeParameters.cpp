#include "compose/ComposeParameters.h"

#include <algorithm>
#include <cmath>

#include "kernels/RegionRules.h"
#include "settings/AmountBoost.h"

namespace zr::compose {
namespace {

using settings::amountBoost;
using settings::DavurodTool;

// Resolution-dependent thresholds scale by 1 / √W, with W kept from 0.05 on.
constexpr double kLeastThresholdRatio = 0.05;
constexpr double kLeastOutputScale = 1e-6;
constexpr double kLeastBaseSigma = 0.5;
// The pixels a correction reads beyond what it writes, for bilinear samples and rounding.
constexpr double kMargin = 3;

double unitClamped(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

// A layer's offsets are made for strengths about 1: far beyond, a tool takes more than a band
// holds and draws halos, smudges and contours instead of more of its effect. Past its knee a
// strength bends smoothly toward the layer's ceiling; up to the knee (the strengths of the
// defaults and the gentle presets) it is the boost's own.
struct StrengthCeiling {
    double knee = 0;
    double ceiling = 0;  // 0: none
};

StrengthCeiling ceilingOf(DavurodTool tool) {
    switch (tool) {
        case DavurodTool::mattify:
            return {0.5, 0.9};
        case DavurodTool::eyeWhites:
            // Whites some twenty pixels wide are nearly all outline: lifted much past the
            // strongest preset, they stand out of the iris and the lids as new edges.
            return {0.6, 0.8};
        case DavurodTool::teeth:
            return {0.6, 0.9};
        case DavurodTool::dodgeBurn:
            return {0.66, 0.9};
        case DavurodTool::volume:
            return {0.6, 0.8};
        case DavurodTool::fabric:
            // Its crease bands reach across a material's edge: dark cloth beside a white shirt is
            // lifted toward it, less right at the edge, and a strong lift drew a dark line there.
            return {0.5, 0.62};
        default:
            return {};
    }
}

// The powder's layer carries a gain of about 1.6 over its pore band, so from about 0.6 on it
// takes more than the band holds and turns the skin's structure over into rims. The knee sits
// above what the automatic settings give an ordinary portrait (amount up to about 0.68), so the
// default retouch keeps its powder.
constexpr StrengthCeiling kPowderCeiling{0.6, 0.8};

double bent(double strength, StrengthCeiling c) {
    if (!(c.ceiling > 0) || !(strength > c.knee)) return strength;
    const double room = c.ceiling - c.knee, over = (strength - c.knee) / room;
    return c.knee + room * over / (1 + over);
}

}  // namespace

double appliedStrength(DavurodTool tool, double t) { return bent(amountBoost(tool, t), ceilingOf(tool)); }

double appliedFactor(DavurodTool tool, double t) { return t > 0 ? appliedStrength(tool, t) / t : 1; }

ComposeParameters ComposeParameters::make(const settings::DavurodSettings& s, const analysis::PhotoAnalysis& a,
                                          const corrections::WorkCorrections& c, double scale) {
    ComposeParameters q;
    const double m = s.master, sk = s.mix.skin, fc = s.mix.face, sh = s.mix.shape;
    const double W = a.workScale / std::max(kLeastOutputScale, scale);
    const double thresholdScale = 1 / std::sqrt(std::max(kLeastThresholdRatio, W));
    const bool faces = !a.faces.empty(), person = a.hasPerson, spots = !s.heal.spots.empty();
    q.workToOutput = W;
    q.baseSigma = std::max(kLeastBaseSigma, a.textureSigma / W);

    // Dust: made whether or not the backdrop is on; only its reach depends on that.
    const double dust = unitClamped(s.backdrop.dust);
    const double longWorkSide = std::max(a.workSize.width, a.workSize.height);
    const double dustRadius = std::max(2.0, (0.008 * dust + 0.004) * longWorkSide / std::max(kLeastOutputScale, W));
    q.dustVector = imaging::Vector(float(std::min(1.0, 1.5 * dust)), float(dustRadius), float(0.045 - 0.033 * dust), 0);
    q.dustReach = s.backdrop.enabled ? dustRadius : 0;

    // Heal and the skin stages.
    if (s.heal.enabled && (faces || person || spots)) q.heal = std::min(1.0, m * sk * s.heal.amount);
    q.healVector = imaging::Vector(float(s.heal.texture * q.heal), float(q.heal),
                                   float((3 - 1.4 * s.heal.sensitivity) * a.textureRMS * thresholdScale), 1);
    if (faces || person) {
        if (s.mattify.enabled)
            q.mattify = appliedStrength(DavurodTool::mattify, std::min(1.0, m * sk * s.mattify.amount));
        if (s.dodgeBurn.enabled) q.dodgeBurn = appliedStrength(DavurodTool::dodgeBurn, m * sk * s.dodgeBurn.amount);
        if (s.skinTone.enabled) q.skinTone = std::min(1.0, m * sk * s.skinTone.amount);
    }
    if (s.volume.enabled && faces) q.volume = appliedStrength(DavurodTool::volume, m * sh * s.volume.amount);
    if (s.fabric.enabled && person) q.fabric = appliedStrength(DavurodTool::fabric, m * sh * s.fabric.amount);
    if ((faces || a.skinFrame) && s.powder.enabled)
        q.powder = std::pow(std::clamp(m * sk * s.powder.amount, 0.0, 1.0), 1.35);

    // The tools of the compose pass alone: no face condition here, their masks decide.
    const double g = m * fc;
    if (s.eyeWhites.enabled) {
        const auto& e = s.eyeWhites;
        const double gB = g * appliedFactor(DavurodTool::eyeWhites, g * e.amount);
        q.eyeWhitesVector = imaging::Vector(float(e.amount * gB), float((e.amount > 0 ? e.vessels : 0) * gB),
                                            float(e.brightness * gB), float(e.keepShading));
    } else {
        q.eyeWhitesVector = imaging::Vector(0, 0, 0, 0);
    }
    if (s.eyeBrilliance.enabled) {
        const auto& e = s.eyeBrilliance;
        const double gB = g * appliedFactor(DavurodTool::eyeBrilliance, g * e.amount);
        q.eyeBrillianceVector =
            imaging::Vector(float(e.amount * gB), float(e.brightness * gB), float(e.saturation * gB), a.skin.meanL);
    } else {
        q.eyeBrillianceVector = imaging::Vector(0, 0, 0, a.skin.meanL);
    }
    if (s.teeth.enabled) {
        const auto& e = s.teeth;
        const double gB = g * appliedFactor(DavurodTool::teeth, g * e.amount);
        q.teethVector =
            imaging::Vector(float(e.amount * gB), float(e.brightness * gB), float(e.precision), a.mouthLightness);
    } else {
        q.teethVector = imaging::Vector(0, 0, float(s.teeth.precision), a.mouthLightness);
    }

    // A donor offset that is not a finite distance (a fault upstream) reads no wider than none.
    const double donor = std::isfinite(c.maxDonor) && c.maxDonor > 0 ? c.maxDonor : 0;
    // The output pass reads the skin round a healed place that no donor heals.
    const double healPlace = q.heal > 0 ? kernels::kHealPlaceReach / W : 0;
    q.pad = std::max({donor / W, q.dustReach, healPlace}) + kMargin;
    const double backdrop = s.backdrop.enabled ? amountBoost(DavurodTool::backdrop, m * sh * s.backdrop.amount) : 0;
    q.backdropVector = imaging::Vector(float(backdrop), float(s.backdrop.grain), float(c.backdropTau * thresholdScale),
                                       std::hypot(a.skin.meanA, a.skin.meanB));
    // The grain keeps following the slider's own curve; only the layer bends.
    q.grain = a.filmGrain * float(std::min(1.0, 1.4 * q.powder));
    q.powder = bent(q.powder, kPowderCeiling);
    return q;
}

imaging::Rect composeRegionOfInterest(int index, const imaging::Rect& r, double pad, double W,
                                      const imaging::Rect& work) {
    if (index < 2) return r.isInfinite() ? r : r.insetBy(-pad, -pad);
    if (r.isInfinite()) return work.insetBy(-2, -2);
    const imaging::Rect scaled(r.x * W, r.y * W, r.width * W, r.height * W);
    // The heal map is read at the donors too, which lie within the pad.
    const double grow = index == 3 ? pad * W + 2 : 2;
    return scaled.insetBy(-grow, -grow).intersected(work.insetBy(-2, -2));
}

std::vector<imaging::Rect> baseReaders(const std::vector<imaging::PixelRect>& workRects, double W) {
    // An output pixel x samples work columns floor((x + 0.5) W - 0.5) and the next: it lies
    // within 1 / W + 1 output pixels of those columns' span; 2 more for rounding.
    const double w = std::max(W, kLeastOutputScale), margin = 1 / w + 3;
    std::vector<imaging::Rect> out;
    out.reserve(workRects.size());
    for (const imaging::PixelRect& r : workRects) {
        if (r.isEmpty()) continue;
        out.push_back(imaging::Rect(r.x / w, r.y / w, r.width / w, r.height / w).insetBy(-margin, -margin));
    }
    return out;
}

imaging::Rect composeBaseRegion(const imaging::Rect& r, double pad, const std::vector<imaging::Rect>& readers) {
    const imaging::Rect around = r.isInfinite() ? r : r.insetBy(-pad, -pad);
    imaging::Rect read = imaging::Rect::null();
    for (const imaging::Rect& reader : readers) {
        if (!reader.intersects(r)) continue;
        read = read.united(reader.insetBy(-pad, -pad).intersected(around));
    }
    return read;
}

}  // namespace zr::compose
