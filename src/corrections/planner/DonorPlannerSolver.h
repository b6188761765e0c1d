#pragma once
// The working state of one plan call: read-only views of the normalised maps, the output
// records and the per-pixel, per-component and per-mark scratch. Built and discarded by
// DonorPlanner::plan; its steps are public so that tests can drive single passes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

#include "corrections/planner/DonorPlanner.h"

namespace zr::corrections::DonorPlanner {

// One connected mark: a run of Solver::pixels and its inclusive bounding box.
struct Component {
    int start = 0;
    int count = 0;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
};

// One pixel the donor search compares: the colour the donor should show there and its
// position relative to the mark centre, scaled.
struct Sample {
    int index = 0;
    float reference = 0;
    float warmth = 0;
    float x = 0;
    float y = 0;
};

// Running totals of one call.
struct Summary {
    float maxDistance = 0;
    int components = 0;
    int vetoed = 0;
    int kept = 0;
    std::int64_t covered = 0;
    int donors = 0;
    double costSum = 0;
    double extensionSum = 0;
    std::vector<Decision> decisions;
    int fieldLesions = 0;
    int fieldDonors = 0;
    std::vector<FieldEntry> fieldLog;
};

enum class Pass { keep, heal };

struct Donor {
    int dx = 0;
    int dy = 0;
    float cost = 0;
};

// A faint brown mark on a highlight, measured in v = b − slope · L (b and L as data, slope the
// ring's own b on L): excess the mark's v above its ring's, extension the ring distance its v
// still reaches, isolated whether its v stands above the ring's on every side.
struct LitMark {
    float slope = 0;
    float excess = 0;
    int extension = 0;
    bool isolated = false;
};

// Everything measured about one mark before its verdict.
struct MarkMeasures {
    int n = 0;
    int peak = 0;
    float meanX = 0;
    float meanY = 0;
    float r = 0;
    bool manual = false;
    float scale = 0;
    int g = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, ww = 0, wh = 0;
    float compL = 0, compA = 0, compR = 0;
    float ringL = 0, ringA = 0, ringR = 0;
    float dL = 0, dA = 0;
    bool ringFound = false;
    bool flat = false;
    bool faint = false;
    int extension = 0;
    float farTexture = 0.25f;
    float peakStrength = 0;
    bool oneSided = false;
    // Open on one side only, where a feature darker than the mark lies.
    bool besideEdge = false;
    bool soft = false;
    bool raised = false;
    float markRadius = 0;
    // Set when the mark's look was measured on its core and this is its whole footprint: whether
    // the core lies near a kept mole.
    std::optional<bool> nearKept;
    // Set for a whole footprint: it is healed only from a donor; otherwise nothing is written and
    // the mark is healed as detected.
    bool donorOnly = false;
    Traits traits;
    HealDecision::Kind kind = HealDecision::Kind::blemish;
};

struct Solver {
    // Read-only views (sizes checked by plan).
    Bytes data, side, extra, lesion, firmness;
    int width = 0;
    int height = 0;
    float faceScale = 0;
    std::vector<FaceRegion> faces;
    bool keepMoles = false, keepFreckles = false, bumps = false, spare = false;
    float blur = 0;
    OpenMap closed, crest;
    std::uint8_t threshold = 72;

    // Outputs.
    PixelVector<float> out;
    PixelVector<float> fieldOut;

    // Per pixel.
    PixelVector<std::int32_t> labels;
    PixelVector<std::uint16_t> claim;
    PixelVector<std::uint8_t> used;
    PixelVector<std::uint8_t> keptPixel;

    // Per component.
    std::vector<Component> components;
    std::vector<bool> settled;
    std::vector<float> centers;  // mean x, mean y, equivalent radius
    std::vector<bool> keepish;
    // Each mark's footprint: its pixels and the fading tail around them (growFootprints).
    std::vector<Component> footprints;

    // Per call.
    std::vector<std::int32_t> pixels;
    std::vector<float> keptMoles;     // x, y, inner radius, falloff width
    std::vector<float> keptFreckles;  // as keptMoles

    // Per mark, cleared and reused.
    std::vector<float> distance;
    std::vector<std::int32_t> nearest;
    std::vector<std::int32_t> ring;
    std::vector<float> ringDistance;
    std::vector<float> ringResidual;     // lightness less the ring's own plane (its shading)
    float ringSlope = 0;                 // that plane's lightness slope, per pixel
    std::vector<std::uint8_t> ringTail;  // still carries a mark: this one's tail or a neighbour's
    std::vector<Sample> samples;
    std::vector<float> diffs;
    std::vector<float> binL, binA, binR, binN;
    std::vector<float> profile, profileN;

    // Views and options from the inputs; extra, lesion and firmness already normalised
    // (lesion and firmness empty when the field pass does not run), the open maps valid.
    Solver(const Inputs& inputs, Bytes extra, Bytes lesion, Bytes firmness, OpenMap closed, OpenMap crest);

    std::int64_t pixelCount() const { return std::int64_t(width) * height; }
    bool lesionInUse() const { return !lesion.empty(); }

    // The driver: labelling, centres and flags, keep pass, heal pass, field pass, totals.
    void solve(Summary& summary);
    void labelComponents();
    // Grows the 4-connected component from `seed` (open and not yet labelled), labelling its
    // pixels `label` and appending them to `pixels` in the order they are taken off the stack.
    // `open(p)` says whether an unvisited pixel belongs to it (it must also reject labelled ones).
    template <class Open>
    Component growComponent(int seed, std::int32_t label, PixelVector<std::int32_t>& labelMap, Open open,
                            std::vector<std::int32_t>& stack) {
        Component c;
        c.start = int(pixels.size());
        c.minX = width;
        c.maxX = 0;
        c.minY = height;
        c.maxY = 0;
        labelMap[std::size_t(seed)] = label;
        stack.push_back(seed);
        while (!stack.empty()) {
            const int q = stack.back();
            stack.pop_back();
            pixels.push_back(q);
            const int x = q % width, y = q / width;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
            auto visit = [&](int neighbour) {
                if (open(neighbour)) {
                    labelMap[std::size_t(neighbour)] = label;
                    stack.push_back(neighbour);
                }
            };
            if (x > 0) visit(q - 1);
            if (x < width - 1) visit(q + 1);
            if (y > 0) visit(q - width);
            if (y < height - 1) visit(q + width);
        }
        c.count = int(pixels.size()) - c.start;
        return c;
    }
    // The rows holding a pixel `hit` accepts, top to bottom, looked for across the cores: the
    // scans that seed the serial passes skip the rest. `hit` reads only the input maps.
    template <class Hit>
    std::vector<int> rowsWith(Hit hit) const {
        std::vector<std::uint8_t> any(std::size_t(std::max(height, 0)), 0);
        tbb::parallel_for(0, std::max(height, 0), [&](int y) {
            const int start = y * width;
            for (int p = start; p < start + width; ++p) {
                if (hit(p)) {
                    any[std::size_t(y)] = 1;
                    return;
                }
            }
        });
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (any[std::size_t(y)]) rows.push_back(y);
        return rows;
    }
    std::array<float, 3> componentCentre(const Component& component) const;
    void componentCentres();
    void keepishFlags();
    // Grows every mark, all together, into the connected skin around it whose contrast along the
    // mark's colour (against the skin beyond) is at least a fifth of the mark's peak, no farther
    // than footprintBound of its radius from its centre, never into another mark's pixels, off
    // skin or into a feature, each pixel to the nearer mark. Drawn spots do not grow.
    void growFootprints();
    static float footprintBound(float r);
    void finishTotals(Summary& summary) const;

    // One mark: measuring, then the verdict of the pass.
    void solveComponent(const Component& component, int label, Pass pass, Summary& summary);
    // The component's pixels whose score is strong, appended to the pixel list as a component.
    Component strongCore(const Component& component);
    // The look (colour, traits, kind) is measured unless only the footprint's ring is wanted.
    MarkMeasures measure(const Component& component, int label, bool look = true);
    bool keeps(const MarkMeasures& mark) const;
    float reachSkinShare(std::size_t p, float lift) const;
    float stampReachOf(const MarkMeasures& mark) const;
    // False when nothing was written (a donor-only footprint without a donor).
    bool applyVerdict(const Component& component, int label, Pass pass, const MarkMeasures& mark, Summary& summary);

    // Helpers of the measures.
    float faceRatioAt(float x, float y) const;
    float sampleOpenMap(const OpenMap& map, float x, float y) const;
    void fillDistanceWindow(const Component& component, int x0, int y0, int ww, int wh);
    static void propagateNearest(std::vector<std::int32_t>& nearest, int ww, std::vector<float>& distance, int wh);
    int countNearbyCentres(int label, float x, float y, float radius) const;
    int countNearbyCentresMatching(int label, bool flag, float x, float y, float radius) const;
    // Dark dots round (x, y) that no mark holds: local minima of the lightness, on skin, at
    // least `depth` (0...1) below their ring, which is sized by the face scale `scale`; a dot
    // closer than `inner` does not count.
    int countDarkDots(float x, float y, float inner, float radius, float depth, float scale) const;
    float keptMoleFalloff(float x, float y) const;
    // The kept moles whose falloff can reach into the box [x0, x1] × [y0, y1]; the falloff
    // over them alone equals keptMoleFalloff everywhere in the box.
    void keptMolesNear(float x0, float y0, float x1, float y1, std::vector<float>& near) const;
    static float falloffAmong(const std::vector<float>& moles, float x, float y);
    // Whether a mark's ring closes round it, is open on one side only, and, so open, whether that
    // side is a feature darker than the mark (a brow, a lid, a lip beside it) rather than its tail.
    struct RingClosure {
        bool closed = false, open = false, darkerEdge = false;
        std::uint16_t lowSectors = 0;  // of 16, counted from the angle −π
    };
    RingClosure ringSectors(float cx, float cy, float inner, float outer, float compL, float compA, float gL,
                            float gA) const;
    void markRingTails(const MarkMeasures& mark);
    // A faint brown mark on a highlight, judged in its b above what its lightness predicts over
    // its ring: the mark's excess, its extension and whether it stands apart on every side; none
    // where the ring is no highlight or the mark no such mark.
    std::optional<LitMark> measureLit(const MarkMeasures& mark) const;
    void measureProfile(Traits& traits, int label, int x0, int x1, int y0, int y1, float cx, float cy, float r,
                        float ringL, float ringA, float ringR, float scale);

    // Helpers of the verdicts.
    void stampKept(int x0, int y0, int ww, int wh, float reach);
    bool nearKeptMole(int x0, int y0, int ww, int wh, float limit) const;
    void evenRingValues(float inner, float outer, std::vector<float>& values) const;
    float ringMeanDeviation(float inner, float outer) const;
    float ringMedianDeviation(float inner, float outer) const;
    int countStrongCores(const Component& component, int peak) const;

    // The donor search of a mark, and the candidate evaluation it shares with field lesions.
    std::optional<Donor> searchDonor(const Component& component, std::span<const float> multipliers, float cx, float cy,
                                     float r, float stampReach, float refL, float refA, float farTexture,
                                     bool tailAsSkin = false);
    std::optional<Donor> searchCandidates(const Component& component, std::span<const float> multipliers,
                                          float radiusBase, int margin, float refTexture);

    // The field-lesion pass.
    void solveField(Summary& summary);
    void solveFieldLesion(const Component& component, int label, PixelVector<std::int32_t>& fieldLabels,
                          PixelVector<std::uint16_t>& fieldClaim, Summary& summary);
    static float fieldHoleReach(float tBase, bool onLighterSkin);
};

// Shared arithmetic of the planner.
inline float smoothstep(float t) { return t * t * (3 - 2 * t); }
inline float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
// Halves away from zero.
int rnd(float x);
// The claim of a pixel at distance d: eighths of a pixel, at most 65000.
inline std::uint16_t claimOf(float d) { return std::uint16_t(int(std::min(d * 8, 65000.0f))); }
float lightness(std::uint8_t byte);
float warmth(std::uint8_t byte);
float redness(std::uint8_t byte);

}  // namespace zr::corrections::DonorPlanner
