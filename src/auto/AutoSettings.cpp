// Automatic settings: the rule table and the whole run.
#include "auto/AutoSettings.h"

#include <algorithm>

namespace zr::analysis {
namespace {

using settings::DavurodSettings;

// A measure that could not be taken (NaN) counts as none.
float unit(float x) { return !(x > 0) ? 0.0f : (x > 1 ? 1.0f : x); }

// A close-up with faces: every skin tool, the eye and teeth tools where they show, strengths
// following the marks, the texture, the shine and the face's size.
void faceRules(const AutoMetrics& m, const AutoAmounts& n, DavurodSettings& s) {
    // Each amount lies in 0 … 1, so the formulas below have fixed ranges that can be read off by
    // putting in 0 and 1.
    const double B = n.blemish, T = n.texture, S = n.smooth, H = n.shine, F = n.faceSize, E = n.eyeRed, R = n.toneRed,
                 L = n.toneLift, Y = n.teethYellow;
    s.heal.enabled = true;
    // Marks raise the healing and already smooth skin lowers it: from 0.73 (B = 0, S = 1) to 1.0
    // (B = 1, S = 0).
    s.heal.amount = 0.85 + 0.15 * B - 0.12 * S;
    s.heal.sensitivity = 0.42 + 0.18 * B + 0.06 * T;
    s.heal.keepMoles = true;
    s.heal.keepFreckles = true;

    s.dodgeBurn.enabled = true;
    s.dodgeBurn.amount = 0.42 + 0.12 * B - 0.08 * S;
    s.dodgeBurn.micro = 0.45 - 0.2 * T;
    s.dodgeBurn.mid = 0.42 + 0.08 * B - 0.08 * T;
    s.dodgeBurn.large = 0.3 + 0.1 * F;
    s.dodgeBurn.underEyes = 0.3 + 0.15 * F;

    s.skinTone.enabled = true;
    // The stronger tone measure decides, not the sum. With R = 0.5 and L = 0.2 the amount is 0.75,
    // and the evenness takes max(0.2, 0.25), giving 0.65.
    s.skinTone.amount = 0.6 + 0.3 * std::max(R, L);
    s.skinTone.evenness = 0.55 + 0.4 * std::max(L, 0.5 * R);
    s.skinTone.redness = 0.35 + 0.3 * R;

    s.mattify.enabled = true;
    s.mattify.amount = 0.18 + 0.3 * H;
    s.mattify.keepGlow = 0.5 - 0.15 * H;

    // The flag only switches the tool; its strengths are filled in either way, as for the teeth,
    // volume, backdrop and fabric below.
    s.eyeWhites.enabled = m.eyesVisible;
    s.eyeWhites.amount = 0.25 + 0.3 * E;
    s.eyeWhites.vessels = 0.4 + 0.25 * E;
    s.eyeWhites.brightness = 0.3;
    s.eyeWhites.keepShading = 0.8;

    // Eyes too small in the frame to gain from brilliance.
    s.eyeBrilliance.enabled = m.eyesVisible && m.faceFraction > 0.05f;
    s.eyeBrilliance.amount = 0.3 + 0.2 * F;
    s.eyeBrilliance.saturation = 0.15;

    s.teeth.enabled = m.teethVisible;
    s.teeth.amount = 0.3 + 0.35 * Y;
    s.teeth.brightness = 0.25;

    s.volume.enabled = false;
    s.volume.amount = 0.25 + 0.15 * F - 0.1 * T;
    s.backdrop.enabled = false;
    s.backdrop.amount = 0.7;
    s.fabric.enabled = false;
    s.fabric.amount = 0.45;

    s.powder.enabled = true;
    // Before the clamp the sum runs from 0.53 (B = T = 0, S = 1) to 0.95 (B = T = 1, S = 0), so
    // only the upper limit takes effect.
    s.powder.amount = std::clamp(0.65 + 0.1 * B + 0.2 * T - 0.12 * S, 0.5, 0.9);
}

// Skin without a face (a shoulder, a back, a close-up of skin): healing, gentle shaping and
// tone, no face tools.
void noFaceRules(const AutoMetrics& m, const AutoAmounts& n, DavurodSettings& s) {
    const double B = n.blemish, T = n.texture;
    s.heal.enabled = true;
    // A frame filled with skin gets the stronger healing; other faceless photographs get the
    // cautious values.
    s.heal.amount = m.skinFrame ? 0.95 : 0.7;
    s.heal.sensitivity = m.skinFrame ? 0.55 : 0.4;

    s.dodgeBurn.enabled = true;
    s.dodgeBurn.amount = 0.25;
    s.dodgeBurn.micro = 0.35;
    s.dodgeBurn.mid = 0.3;
    s.dodgeBurn.large = 0.15;
    s.dodgeBurn.underEyes = 0;

    s.skinTone.enabled = true;
    s.skinTone.amount = 0.35;

    s.mattify.enabled = false;
    s.eyeWhites.enabled = false;
    s.eyeBrilliance.enabled = false;
    s.teeth.enabled = false;
    s.volume.enabled = false;
    s.backdrop.enabled = false;
    s.backdrop.amount = 0.6;
    s.fabric.enabled = false;

    s.powder.enabled = true;
    // The sum runs from 0.6 to 0.9, so here too only the upper limit cuts in.
    s.powder.amount = std::clamp(0.6 + 0.1 * B + 0.2 * T, 0.5, 0.85);
}

}  // namespace

// In each line the subtracted number is where the effect starts and the divisor is the span to
// full strength. Smooth runs the other way, and between 0.004 and 0.007 it overlaps with texture:
// a textureRMS of 0.0055 gives texture about 0.11 and smooth 0.5.
AutoAmounts autoAmounts(const AutoMetrics& m) {
    AutoAmounts n;
    n.blemish = unit(m.blemishDensity / 0.012f);
    n.texture = unit((m.textureRMS - 0.004f) / 0.014f);
    n.smooth = unit((0.007f - m.textureRMS) / 0.003f);
    n.shine = unit(m.shineCoverage / 0.06f);
    n.faceSize = unit((m.faceFraction - 0.08f) / 0.3f);
    n.eyeRed = unit((m.scleraRed - 0.004f) / 0.02f);
    n.toneRed = unit((m.toneRed - 0.002f) / 0.008f);
    n.toneLift = unit((m.toneLift - 0.0012f) / 0.005f);
    n.teethYellow = unit((m.teethYellow - 0.012f) / 0.04f);
    return n;
}

DavurodSettings deriveAutoSettings(const AutoMetrics& metrics, const DavurodSettings& base) {
    // The comparison is negated so that a coverage that is not a number also counts as no skin. A
    // face is enough by itself, whatever the coverage.
    if (metrics.faceCount <= 0 && !(metrics.skinCoverage > 0.01f)) return DavurodSettings::makeAllOff();
    DavurodSettings s = base;
    const AutoAmounts n = autoAmounts(metrics);
    if (metrics.faceCount > 0)
        faceRules(metrics, n, s);
    else
        noFaceRules(metrics, n, s);
    return s;
}

DavurodSettings automaticSettings(const AutoMetrics& metrics, const DavurodSettings& base) {
    DavurodSettings derived = deriveAutoSettings(metrics, base);
    // The rules work in strengths, so this conversion comes after them and must run once only.
    derived.invertAmountBoost();
    // Set last because the all-off result does not come from the base and would otherwise lose its
    // look.
    derived.look = base.look;
    return derived;
}

DavurodSettings autoSettings(MeasurementSource& source) {
    // A photograph with nothing to measure gives the empty record, which has no face and no skin
    // coverage, so it ends as every tool off.
    return automaticSettings(measureAuto(source), DavurodSettings::defaults());
}

}  // namespace zr::analysis
