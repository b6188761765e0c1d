// The rule table of automatic settings as a table of measures and the settings they must
// give, the edge rows included; then the conversion into slider amounts and the look.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "auto/AutoSettings.h"
#include "settings/AmountBoost.h"

namespace zr::analysis {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;

// Only results that carry a fractional measure need this. Where a setting is a constant, or a
// measure at exactly 0 adds nothing to one, the rows compare with EXPECT_EQ.
constexpr double kTolerance = 1e-5;  // measures are normalised in 32-bit floats

// A tool's amount field, whether the tool is on or off.
double& amountOf(DavurodSettings& s, DavurodTool tool) {
    // The explicit double& return type hands back the field inside s. A lambda returning by value
    // would yield a copy, and the slider test below assigns through this overload.
    return DavurodSettings::withToolRecord(tool, [&](auto member) -> double& { return (s.*member).amount; });
}
double amountOf(const DavurodSettings& s, DavurodTool tool) {
    // Const settings pick this overload, which returns the value, so the same call reads a derived
    // result that must not change.
    return DavurodSettings::withToolRecord(tool, [&](auto member) { return (s.*member).amount; });
}

// A base that differs from the defaults in every field the rules must leave alone.
DavurodSettings distinctBase() {
    // Fields not set here keep their defaults. Those set fall into two groups: fields that both
    // the face and the no-face rules must keep, and fields that only the no-face rules keep, such
    // as evenness, keepGlow and several amounts.
    DavurodSettings b;
    b.master = 0.8;
    b.mix.face = 0.7;
    b.heal.smallest = 0.11;
    b.heal.largest = 0.77;
    b.heal.redness = 0.33;
    b.heal.texture = 0.44;
    b.heal.bodyToo = false;
    b.heal.bumps = 0.12;
    // Both keep flags are false so that the two rule sets can be told apart: the face rules must
    // turn them true, the no-face rules must leave them false.
    b.heal.keepMoles = false;
    b.heal.keepFreckles = false;
    // One spot makes the list non-empty, so a derivation that dropped the user's spots would fail
    // the comparison.
    b.heal.spots = {{0.5, 0.5, 0.01, false, std::nullopt}};
    b.dodgeBurn.bodyToo = false;
    b.skinTone.warmth = 0.2;
    b.skinTone.saturation = -0.3;
    b.skinTone.bodyToo = false;
    b.skinTone.evenness = 0.91;
    b.skinTone.redness = 0.92;
    b.mattify.sensitivity = 0.21;
    b.mattify.colorRestore = 0.22;
    // The tool amounts from 0.93 to 0.99 are all different, so an amount kept for the wrong tool
    // shows up. The backdrop has none, because both rule sets write its amount.
    b.mattify.amount = 0.93;
    b.mattify.keepGlow = 0.94;
    b.eyeWhites.amount = 0.95;
    b.eyeBrilliance.brightness = 0.23;
    b.eyeBrilliance.amount = 0.96;
    b.teeth.precision = 0.24;
    b.teeth.amount = 0.97;
    b.volume.highlights = 0.25;
    b.volume.shadows = 0.26;
    b.volume.scale = 0.27;
    b.volume.bodyToo = true;
    b.volume.amount = 0.98;
    b.backdrop.scale = 0.28;
    b.backdrop.edgeProtection = 0.29;
    b.backdrop.grain = 0.31;
    b.backdrop.dust = 0.32;
    b.fabric.scale = 0.34;
    b.fabric.protectPatterns = 0.35;
    b.fabric.amount = 0.99;
    // The look and the face list below must also survive the conversion to slider amounts, so the
    // last test compares them again.
    b.look.id = "user.look";
    b.look.amount = 0.6;
    settings::FaceOverride face;
    face.x = 0.1, face.y = 0.2, face.width = 0.3, face.height = 0.4;
    b.faces = {face};
    return b;
}

// The fields that keep the base's value in both columns of the table.
void expectBaseKept(const DavurodSettings& s, const DavurodSettings& b, const std::string& row) {
    // Fields the face rules write are absent here on purpose: amounts, sensitivity, the keep
    // flags, evenness, skin-tone redness and keepGlow. A field added to the settings that the
    // rules must not touch belongs both here and in distinctBase(). The comparisons are exact
    // because a kept value is copied, not recomputed.
    SCOPED_TRACE(row);
    EXPECT_EQ(s.master, b.master);
    EXPECT_EQ(s.mix, b.mix);
    EXPECT_EQ(s.heal.smallest, b.heal.smallest);
    EXPECT_EQ(s.heal.largest, b.heal.largest);
    EXPECT_EQ(s.heal.redness, b.heal.redness);
    EXPECT_EQ(s.heal.texture, b.heal.texture);
    EXPECT_EQ(s.heal.bodyToo, b.heal.bodyToo);
    EXPECT_EQ(s.heal.bumps, b.heal.bumps);
    EXPECT_EQ(s.heal.spots, b.heal.spots);
    EXPECT_EQ(s.dodgeBurn.bodyToo, b.dodgeBurn.bodyToo);
    EXPECT_EQ(s.skinTone.warmth, b.skinTone.warmth);
    EXPECT_EQ(s.skinTone.saturation, b.skinTone.saturation);
    EXPECT_EQ(s.skinTone.bodyToo, b.skinTone.bodyToo);
    EXPECT_EQ(s.mattify.sensitivity, b.mattify.sensitivity);
    EXPECT_EQ(s.mattify.colorRestore, b.mattify.colorRestore);
    EXPECT_EQ(s.eyeBrilliance.brightness, b.eyeBrilliance.brightness);
    EXPECT_EQ(s.teeth.precision, b.teeth.precision);
    EXPECT_EQ(s.volume.highlights, b.volume.highlights);
    EXPECT_EQ(s.volume.shadows, b.volume.shadows);
    EXPECT_EQ(s.volume.scale, b.volume.scale);
    EXPECT_EQ(s.volume.bodyToo, b.volume.bodyToo);
    EXPECT_EQ(s.backdrop.scale, b.backdrop.scale);
    EXPECT_EQ(s.backdrop.edgeProtection, b.backdrop.edgeProtection);
    EXPECT_EQ(s.backdrop.grain, b.backdrop.grain);
    EXPECT_EQ(s.backdrop.dust, b.backdrop.dust);
    EXPECT_EQ(s.fabric.scale, b.fabric.scale);
    EXPECT_EQ(s.fabric.protectPatterns, b.fabric.protectPatterns);
    EXPECT_EQ(s.look, b.look);
    EXPECT_EQ(s.faces, b.faces);
}

// Gives a one-face starting point for the edge rows. Blemishes, shine, tone and yellowness stay at
// zero and eyes and teeth stay hidden, so a row sets just the measures it probes and the rest add
// nothing to its expected numbers.
AutoMetrics face(float faceFraction) {
    AutoMetrics m;
    m.faceCount = 1;
    m.faceFraction = faceFraction;
    m.skinCoverage = 0.2f;
    // The texture range starts at 0.004 and spans 0.014, so T = 0.003 / 0.014. Smoothness falls
    // from 1 at 0.004 to 0 at 0.007, so this value also keeps the reductions for smooth skin out
    // of the rows.
    m.textureRMS = 0.007f;  // T = 0.214…, S = 0
    return m;
}

// A row carries a check function instead of a complete expected record, so it can name only the
// settings its measures decide. The base is passed in for rows that expect a field to be kept.
struct Row {
    std::string what;
    AutoMetrics metrics;
    std::function<void(const DavurodSettings&, const DavurodSettings& base)> expect;
};

std::vector<Row> rows() {
    std::vector<Row> r;

    // Every measure at the middle of its range: B = T = H = E = R = L = Y = 0.5, S = 0, F = 1.
    AutoMetrics mid;
    mid.faceCount = 2;
    // Face size is the exception to the halfway rule: 0.38 already gives F = 1, so the top row
    // below cannot raise what depends on F alone.
    mid.faceFraction = 0.38f;
    mid.skinCoverage = 0.3f;
    mid.blemishDensity = 0.006f;
    mid.textureRMS = 0.011f;
    mid.shineCoverage = 0.03f;
    mid.scleraRed = 0.014f;
    mid.toneRed = 0.006f;
    mid.toneLift = 0.0037f;
    mid.teethYellow = 0.032f;
    mid.teethVisible = true;
    mid.eyesVisible = true;
    r.push_back({"face rules, every measure halfway", mid, [](const DavurodSettings& s, const DavurodSettings&) {
                     EXPECT_TRUE(s.heal.enabled);
                     // 0.85 + 0.15 × B, here 0.85 + 0.075. Smooth skin would take up to 0.12 off,
                     // but S is 0.
                     EXPECT_NEAR(s.heal.amount, 0.925, kTolerance);
                     // 0.42 + 0.18 × B + 0.06 × T = 0.42 + 0.09 + 0.03.
                     EXPECT_NEAR(s.heal.sensitivity, 0.54, kTolerance);
                     EXPECT_TRUE(s.heal.keepMoles);
                     EXPECT_TRUE(s.heal.keepFreckles);
                     EXPECT_TRUE(s.dodgeBurn.enabled);
                     EXPECT_NEAR(s.dodgeBurn.amount, 0.48, kTolerance);
                     // Coarser texture lowers this one: 0.45 − 0.2 × T = 0.35.
                     EXPECT_NEAR(s.dodgeBurn.micro, 0.35, kTolerance);
                     EXPECT_NEAR(s.dodgeBurn.mid, 0.42, kTolerance);
                     EXPECT_NEAR(s.dodgeBurn.large, 0.4, kTolerance);
                     EXPECT_NEAR(s.dodgeBurn.underEyes, 0.45, kTolerance);
                     EXPECT_TRUE(s.skinTone.enabled);
                     // 0.6 + 0.3 × R; the tone row below gives the same 0.75 with no lift, so L
                     // has no part in it.
                     EXPECT_NEAR(s.skinTone.amount, 0.75, kTolerance);
                     // Redness and lift weigh the same here: 0.55 + 0.2 × R + 0.2 × L = 0.55 + 0.1
                     // + 0.1.
                     EXPECT_NEAR(s.skinTone.evenness, 0.75, kTolerance);
                     EXPECT_NEAR(s.skinTone.redness, 0.5, kTolerance);
                     EXPECT_TRUE(s.mattify.enabled);
                     EXPECT_NEAR(s.mattify.amount, 0.33, kTolerance);
                     EXPECT_NEAR(s.mattify.keepGlow, 0.425, kTolerance);
                     EXPECT_TRUE(s.eyeWhites.enabled);
                     EXPECT_NEAR(s.eyeWhites.amount, 0.4, kTolerance);
                     EXPECT_NEAR(s.eyeWhites.vessels, 0.525, kTolerance);
                     // Fixed by the face rules whatever the measures are, hence the exact
                     // comparison.
                     EXPECT_EQ(s.eyeWhites.brightness, 0.3);
                     EXPECT_EQ(s.eyeWhites.keepShading, 0.8);
                     EXPECT_TRUE(s.eyeBrilliance.enabled);
                     EXPECT_NEAR(s.eyeBrilliance.amount, 0.5, kTolerance);
                     EXPECT_EQ(s.eyeBrilliance.saturation, 0.15);
                     EXPECT_TRUE(s.teeth.enabled);
                     // 0.3 + 0.35 × Y = 0.3 + 0.175.
                     EXPECT_NEAR(s.teeth.amount, 0.475, kTolerance);
                     EXPECT_EQ(s.teeth.brightness, 0.25);
                     // Volume, backdrop and fabric stay off even with a face, yet their amounts
                     // are filled in, so switching one on by hand starts from a derived strength.
                     EXPECT_FALSE(s.volume.enabled);
                     EXPECT_NEAR(s.volume.amount, 0.35, kTolerance);
                     EXPECT_FALSE(s.backdrop.enabled);
                     EXPECT_EQ(s.backdrop.amount, 0.7);
                     EXPECT_FALSE(s.fabric.enabled);
                     EXPECT_EQ(s.fabric.amount, 0.45);
                     EXPECT_TRUE(s.powder.enabled);
                     // 0.65 + 0.1 × B + 0.2 × T = 0.65 + 0.05 + 0.1.
                     EXPECT_NEAR(s.powder.amount, 0.8, kTolerance);
                 }});

    AutoMetrics top = mid;  // every measure beyond its range: normalised to 1
    top.blemishDensity = 0.5f;
    top.textureRMS = 0.05f;
    top.shineCoverage = 0.9f;
    top.faceFraction = 0.9f;
    top.scleraRed = 0.2f;
    top.toneRed = 0.2f;
    top.toneLift = 0.2f;
    top.teethYellow = 0.9f;
    r.push_back({"face rules, every measure at its top; powder held to 0.9", top,
                 [](const DavurodSettings& s, const DavurodSettings&) {
                     // 0.85 + 0.15 reaches the end of the unit range exactly, so this amount needs
                     // no cap.
                     EXPECT_NEAR(s.heal.amount, 1.0, kTolerance);
                     EXPECT_NEAR(s.heal.sensitivity, 0.66, kTolerance);
                     EXPECT_NEAR(s.dodgeBurn.micro, 0.25, kTolerance);
                     // The same as halfway, because F was already 1 there.
                     EXPECT_NEAR(s.dodgeBurn.underEyes, 0.45, kTolerance);
                     EXPECT_NEAR(s.skinTone.amount, 0.9, kTolerance);
                     EXPECT_NEAR(s.skinTone.evenness, 0.95, kTolerance);
                     EXPECT_NEAR(s.teeth.amount, 0.65, kTolerance);
                     EXPECT_NEAR(s.powder.amount, 0.9, kTolerance);  // 0.95 held
                 }});

    // The skin threshold is strict: exactly 0.01 still counts as nothing to retouch. The result is
    // compared whole with makeAllOff(), which shows that nothing of the base leaks in.
    AutoMetrics none;
    none.skinCoverage = 0.01f;
    r.push_back(
        {"no face and skin coverage exactly 0.01: every tool off, base unused", none,
         [](const DavurodSettings& s, const DavurodSettings&) { EXPECT_EQ(s, DavurodSettings::makeAllOff()); }});

    AutoMetrics frame;
    frame.skinCoverage = 0.5f;
    frame.skinFrame = true;
    // Blemish density and texture both sit at the top of their ranges, B = T = 1, which drives the
    // powder sum over its cap.
    frame.blemishDensity = 0.012f;
    frame.textureRMS = 0.018f;
    frame.eyesVisible = true;  // no face: the eye and teeth tools stay off whatever is measured
    frame.teethVisible = true;
    r.push_back({"no face, a skin frame with marks and coarse texture", frame,
                 [](const DavurodSettings& s, const DavurodSettings& base) {
                     EXPECT_TRUE(s.heal.enabled);
                     EXPECT_EQ(s.heal.amount, 0.95);
                     EXPECT_EQ(s.heal.sensitivity, 0.55);
                     // Without a face the flags stay as the base has them, while the face rules
                     // force them on.
                     EXPECT_EQ(s.heal.keepMoles, base.heal.keepMoles);
                     EXPECT_EQ(s.heal.keepFreckles, base.heal.keepFreckles);
                     EXPECT_TRUE(s.dodgeBurn.enabled);
                     EXPECT_EQ(s.dodgeBurn.amount, 0.25);
                     EXPECT_EQ(s.dodgeBurn.micro, 0.35);
                     EXPECT_EQ(s.dodgeBurn.mid, 0.3);
                     EXPECT_EQ(s.dodgeBurn.large, 0.15);
                     EXPECT_EQ(s.dodgeBurn.underEyes, 0);
                     EXPECT_TRUE(s.skinTone.enabled);
                     EXPECT_EQ(s.skinTone.amount, 0.35);
                     // Evenness and redness belong to the face rules; here just the skin-tone
                     // amount is written.
                     EXPECT_EQ(s.skinTone.evenness, base.skinTone.evenness);
                     EXPECT_EQ(s.skinTone.redness, base.skinTone.redness);
                     EXPECT_FALSE(s.mattify.enabled);
                     EXPECT_EQ(s.mattify.amount, base.mattify.amount);
                     EXPECT_EQ(s.mattify.keepGlow, base.mattify.keepGlow);
                     EXPECT_FALSE(s.eyeWhites.enabled);
                     EXPECT_EQ(s.eyeWhites.amount, base.eyeWhites.amount);
                     EXPECT_FALSE(s.eyeBrilliance.enabled);
                     EXPECT_EQ(s.eyeBrilliance.amount, base.eyeBrilliance.amount);
                     EXPECT_FALSE(s.teeth.enabled);
                     EXPECT_EQ(s.teeth.amount, base.teeth.amount);
                     EXPECT_FALSE(s.volume.enabled);
                     EXPECT_EQ(s.volume.amount, base.volume.amount);
                     EXPECT_FALSE(s.backdrop.enabled);
                     EXPECT_EQ(s.backdrop.amount, 0.6);
                     EXPECT_FALSE(s.fabric.enabled);
                     EXPECT_EQ(s.fabric.amount, base.fabric.amount);
                     EXPECT_TRUE(s.powder.enabled);
                     // The cap differs from the face rules: the sum of 0.9 is held to 0.85 here,
                     // while a face allows 0.9.
                     EXPECT_NEAR(s.powder.amount, 0.85, kTolerance);  // 0.6 + 0.1 + 0.2 held
                 }});

    AutoMetrics body;
    body.skinCoverage = 0.02f;
    // Below the bottom of the texture range, so T is held at 0 instead of going negative.
    body.textureRMS = 0.002f;
    r.push_back({"no face, some skin that is no frame, fine texture", body,
                 [](const DavurodSettings& s, const DavurodSettings&) {
                     EXPECT_EQ(s.heal.amount, 0.7);
                     EXPECT_EQ(s.heal.sensitivity, 0.4);
                     // Only the starting 0.6 is left, since B = T = 0. Such fine texture also
                     // means S = 1, so the 0.12 that smooth skin costs under the face rules is not
                     // taken off here.
                     EXPECT_NEAR(s.powder.amount, 0.6, kTolerance);
                 }});

    AutoMetrics smooth = face(0.2f);
    // At the bottom of the texture range T adds nothing and S counts in full, so the reductions
    // for smooth skin show separately from the texture terms.
    smooth.textureRMS = 0.004f;
    smooth.blemishDensity = 0.006f;
    r.push_back({"textureRMS 0.004: T = 0, S = 1", smooth, [](const DavurodSettings& s, const DavurodSettings&) {
                     // With T = 0 the whole 0.45 remains; S does not lower this setting, though it
                     // lowers the amounts of heal, dodge and burn, and powder.
                     EXPECT_NEAR(s.dodgeBurn.micro, 0.45, kTolerance);
                     EXPECT_NEAR(s.heal.amount, 0.85 + 0.15 * 0.5 - 0.12, kTolerance);
                     EXPECT_NEAR(s.heal.sensitivity, 0.42 + 0.18 * 0.5, kTolerance);
                     EXPECT_NEAR(s.dodgeBurn.amount, 0.42 + 0.06 - 0.08, kTolerance);
                     EXPECT_NEAR(s.powder.amount, 0.65 + 0.05 - 0.12, kTolerance);
                 }});

    // 0.05 is both the zero of the face size measure and the limit for eye brilliance. The limit
    // is strict, so at exactly 0.05 the eye whites are on and the brilliance is off; the next row,
    // at 0.0501, turns it on.
    AutoMetrics small = face(0.05f);
    small.eyesVisible = true;
    r.push_back(
        {"face fraction exactly 0.05 with eyes visible", small, [](const DavurodSettings& s, const DavurodSettings&) {
             EXPECT_TRUE(s.eyeWhites.enabled);
             EXPECT_FALSE(s.eyeBrilliance.enabled);
             EXPECT_EQ(s.dodgeBurn.large, 0.3);  // F = 0
             EXPECT_EQ(s.dodgeBurn.underEyes, 0.3);
             EXPECT_EQ(s.eyeBrilliance.amount, 0.3);
         }});

    AutoMetrics justOver = face(0.0501f);
    justOver.eyesVisible = true;
    r.push_back({"face fraction just above 0.05 with eyes visible", justOver,
                 [](const DavurodSettings& s, const DavurodSettings&) { EXPECT_TRUE(s.eyeBrilliance.enabled); }});

    AutoMetrics hidden = face(0.3f);
    r.push_back({"a large face with neither eyes nor teeth visible", hidden,
                 [](const DavurodSettings& s, const DavurodSettings& base) {
                     EXPECT_FALSE(s.eyeWhites.enabled);
                     EXPECT_FALSE(s.eyeBrilliance.enabled);
                     EXPECT_FALSE(s.teeth.enabled);
                     // Amounts of the tools left off are still written.
                     EXPECT_NE(s.teeth.amount, base.teeth.amount);
                     // No yellowness was measured, so 0.3 + 0.35 × Y comes down to its constant.
                     EXPECT_EQ(s.teeth.amount, 0.3);
                 }});

    AutoMetrics tone = face(0.2f);
    tone.toneRed = 0.006f;
    // The lift range starts at 0.0012, so a small lift like this one counts as none.
    tone.toneLift = 0.0012f;
    r.push_back({"toneRed 0.006 (R = 0.5), toneLift 0.0012 (L = 0)", tone,
                 [](const DavurodSettings& s, const DavurodSettings&) {
                     EXPECT_NEAR(s.skinTone.amount, 0.75, kTolerance);
                     // 0.55 + 0.2 × 0.5 with nothing from L; the halfway row has 0.1 more from its
                     // lift.
                     EXPECT_NEAR(s.skinTone.evenness, 0.65, kTolerance);
                     EXPECT_NEAR(s.skinTone.redness, 0.5, kTolerance);
                 }});
    return r;
}

TEST(AutoDerivation, RuleTable) {
    const DavurodSettings base = distinctBase();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        // Tests the strengths before their conversion into slider amounts, so the numbers in the
        // rows are the rules' own and do not depend on the boost curve.
        const DavurodSettings s = deriveAutoSettings(row.metrics, base);
        row.expect(s, base);
        // The condition repeats the rules' own strict limit, in float like the measure. The row at
        // exactly 0.01f is skipped, as its result is the all-off record and not a changed base.
        if (row.metrics.faceCount > 0 || row.metrics.skinCoverage > 0.01f) expectBaseKept(s, base, row.what);
        // By construction every derived strength lies within 0 … 1.
        for (DavurodTool tool : settings::allCases<DavurodTool>()) {
            // Tools left off are checked too, since their amounts are written or kept as well.
            EXPECT_GE(amountOf(s, tool), 0.0);
            EXPECT_LE(amountOf(s, tool), 1.0);
        }
    }
}

TEST(AutoDerivation, MeasuresAreNormalisedIntoTheUnitRange) {
    AutoMetrics m;
    // This value lies on both texture ramps: T = 0.0015 / 0.014 = 0.107, and S is halfway between
    // 1 at 0.004 and 0 at 0.007.
    m.textureRMS = 0.0055f;
    // Values outside a range are held to its ends: a negative face size gives 0, the huge lift
    // below gives 1.
    m.faceFraction = -1;
    m.toneLift = 1e9f;
    const AutoAmounts n = autoAmounts(m);
    EXPECT_NEAR(n.texture, 0.1071429f, 1e-6f);
    EXPECT_NEAR(n.smooth, 0.5f, 1e-5f);
    EXPECT_EQ(n.faceSize, 0.0f);
    EXPECT_EQ(n.toneLift, 1.0f);
    EXPECT_EQ(n.blemish, 0.0f);
    // A measure that could not be taken counts as none, so no setting becomes NaN.
    AutoMetrics broken = face(0.2f);
    broken.toneRed = NAN;
    // The sign of a NaN must not matter. Clamping by comparisons alone can let a NaN through, as
    // its comparisons are false, so it has to be caught explicitly.
    broken.toneLift = -NAN;
    broken.textureRMS = NAN;
    EXPECT_EQ(autoAmounts(broken).toneRed, 0.0f);
    // Smoothness runs against texture, so a NaN read as texture 0 would give S = 1, the strongest
    // smooth-skin reduction. It has to come out as 0 itself.
    EXPECT_EQ(autoAmounts(broken).smooth, 0.0f);
    const DavurodSettings s = deriveAutoSettings(broken, DavurodSettings::defaults());
    EXPECT_EQ(s.skinTone.amount, 0.6);
    // The bare constant: a NaN texture mistaken for smooth skin would give 0.85 − 0.12 = 0.73.
    EXPECT_EQ(s.heal.amount, 0.85);
}

TEST(AutoDerivation, StrengthsBecomeSliderAmountsAndTheBaseLookStays) {
    const DavurodSettings base = distinctBase();
    // A large face with eyes and teeth visible switches on many tools, and the texture at the
    // bottom of its range brings in the smooth-skin reductions, so the conversion is tried on
    // amounts well away from the plain constants.
    AutoMetrics m = face(0.38f);
    m.eyesVisible = m.teethVisible = true;
    m.textureRMS = 0.004f;
    const DavurodSettings derived = deriveAutoSettings(m, base);
    // Runs the same derivation, then replaces each tool's strength with the slider amount that
    // amountBoost() maps back to it. Without this step the boost would be applied on top of a
    // strength that is already final.
    const DavurodSettings out = automaticSettings(m, base);
    // Each slider amount, boosted as the compose pass boosts it, gives the derived strength;
    // volume (boosted from 0) is one whose amount must change.
    for (DavurodTool tool : settings::allCases<DavurodTool>()) {
        SCOPED_TRACE(std::string(settings::rawValue(tool)));
        EXPECT_NEAR(settings::amountBoost(tool, amountOf(out, tool)), amountOf(derived, tool), 1e-6);
    }
    // Guards the loop above, which would also pass if neither the boost nor the conversion did
    // anything. The slider has to sit more than 0.05 below the strength.
    EXPECT_LT(out.volume.amount, derived.volume.amount - 0.05);
    // Everything else as derived.
    DavurodSettings rest = out;
    for (DavurodTool tool : settings::allCases<DavurodTool>()) amountOf(rest, tool) = amountOf(derived, tool);
    // With the tool amounts put back, the whole records must match, so the conversion may touch no
    // other field.
    EXPECT_EQ(rest, derived);
    EXPECT_EQ(out.look, base.look);
    EXPECT_EQ(out.faces, base.faces);

    // With nothing to retouch the tools are off, and the look is still the base's.
    AutoMetrics empty;
    // No face and no skin lead to the all-off record, which is made without the base and so lacks
    // its look. The look therefore has to be carried over separately, or a photo with nobody in it
    // would lose it.
    const DavurodSettings off = automaticSettings(empty, base);
    EXPECT_EQ(off.look, base.look);
    for (DavurodTool tool : settings::allCases<DavurodTool>()) EXPECT_FALSE(off.isToolActive(tool));
    // Powder is checked through its own flag, in addition to the loop over the tools.
    EXPECT_FALSE(off.powder.enabled);
}

}  // namespace
}  // namespace zr::analysis
