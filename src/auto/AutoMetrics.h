#pragma once
// What automatic settings measure of a photograph: how much of the frame is skin, how dense
// the marks are, the skin's texture and shine, what the skin-tone layer lifts and takes out of
// the redness, and whether teeth and eye whites show and how yellow or red they are.
namespace zr::analysis {

struct AutoMetrics {
    int faceCount = 0;
    float faceFraction = 0;    // widest face's width / shorter side of the photograph; 0 without faces
    float skinCoverage = 0;    // mean skin probability over the working frame
    float blemishDensity = 0;  // healed coverage / skin coverage; 0 for skin coverage at most 0.0001
    float textureRMS = 0;
    float shineCoverage = 0;
    float toneRed = 0;   // 90th percentile of the redness the tone layer removes
    float toneLift = 0;  // 90th percentile of the lightness it adds
    bool teethVisible = false;
    float teethYellow = 0;     // mean b over the teeth; 0 without teeth
    bool eyesVisible = false;  // eye whites show and are lighter than the iris
    float scleraRed = 0;       // mean a over the eye whites; 0 without them
    bool skinFrame = false;

    friend bool operator==(const AutoMetrics&, const AutoMetrics&) = default;
};

}  // namespace zr::analysis
