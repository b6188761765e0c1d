// How well healing works, mark by mark, on the fixture portraits with planted marks: every
// portrait goes through the real pipeline (analysis of the planted photograph, a correction
// build with healing alone, the compose pass at full size, at the working size this machine
// picks) and a table gives, per mark, its kind, the share of it left (S), the texture ratio (T),
// the rim, the halo and the decision taken there. Crops of the clean, planted and healed
// photograph at 300 % are written to the folder given as the first argument (heal_quality
// beside the program by default); a second argument --verbose prints the build's diagnostics,
// --profiles the profile of every blemish in L*, a* and b* (with the clean photograph's own
// relief under it, the decisions near it and the texture levels the ratio is made of), and a
// third runs only the portraits whose name holds it. Not a timing: run by hand to see where
// healing stands.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VisionTestImages.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "compose/ComposePass.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Filters.h"
#include "support/HealQualityRun.h"
#include "support/MarkPlanting.h"
#include "support/TestKernelSource.h"

namespace {

using zr::imaging::Image;
using zr::imaging::Rect;
using zr::testing_support::MarkKind;
using zr::testing_support::PlantedMark;
using zr::testing_support::PortraitCase;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_PORTRAIT_FIXTURES);

std::uint8_t encoded(float v) {
    double e = std::clamp(double(v), 0.0, 1.0);
    e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(e * 255));
}

// Clean, planted and output side by side, 6 radii square (at least 24 pixels), at 300 %.
void saveCrop(const zr::testing_support::PlantedPhoto& photo, const std::vector<float>& output, const PlantedMark& m,
              const std::filesystem::path& path) {
    constexpr int zoom = 3;
    const int half = std::max(12, int(std::ceil(3 * m.radius)));
    const int side = 2 * half;
    zr::vision::test::Picture picture{3 * side * zoom + 2 * zoom, side * zoom, {}};
    picture.rgb.assign(std::size_t(picture.width) * picture.height * 3, 255);
    const std::vector<float>* sources[] = {&photo.clean, &photo.planted, &output};
    const int left = int(m.x) - half, top = photo.height - 1 - int(m.y) - half;  // rows from the top
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < side * zoom; ++y)
            for (int x = 0; x < side * zoom; ++x) {
                const int px = std::clamp(left + x / zoom, 0, photo.width - 1);
                const int py = std::clamp(top + y / zoom, 0, photo.height - 1);
                const float* p = &(*sources[s])[(std::size_t(py) * photo.width + std::size_t(px)) * 4];
                std::uint8_t* q = picture.at(s * (side + 1) * zoom + x, y);
                for (int k = 0; k < 3; ++k) q[k] = encoded(p[k]);
            }
    zr::vision::test::savePng(picture, path);
}

// Per channel (0 L*, 1 a*, 2 b*) and by tenths of a radius out to two radii: the change of
// `image` against the clean photograph, less its mean over 2 ≤ d ≤ 3 radii, or, with no image,
// the clean photograph's own relief against that ring. The relief tells a heal that removed the
// mark from one that left it: a fill cannot know a highlight or a shadow under the mark, and
// the share left counts what it flattened.
std::vector<double> channelProfile(const std::vector<float>* image, const zr::testing_support::PlantedPhoto& photo,
                                   const PlantedMark& m, int channel) {
    const int W = photo.width, H = photo.height;
    auto at = [&](const std::vector<float>& pixels, int x, int y) {
        x = std::clamp(x, 0, W - 1), y = std::clamp(y, 0, H - 1);  // y up
        return zr::testing_support::labOfLinear(
            &pixels[(std::size_t(H - 1 - y) * std::size_t(W) + std::size_t(x)) * 4])[std::size_t(channel)];
    };
    const double r = m.radius;
    double ring = 0;
    int ringCount = 0;
    std::vector<double> sum(20, 0);
    std::vector<int> count(20, 0);
    for (int y = int(m.y - 3 * r) - 1; y <= int(m.y + 3 * r) + 1; ++y)
        for (int x = int(m.x - 3 * r) - 1; x <= int(m.x + 3 * r) + 1; ++x) {
            const double d = std::hypot(x + 0.5 - m.x, y + 0.5 - m.y) / r;
            const double v = image ? at(*image, x, y) - at(photo.clean, x, y) : at(photo.clean, x, y);
            if (d >= 2 && d <= 3) ring += v, ++ringCount;
            if (d < 2) sum[std::size_t(d * 10)] += v, ++count[std::size_t(d * 10)];
        }
    const double level = ringCount > 0 ? ring / ringCount : 0;
    for (std::size_t b = 0; b < sum.size(); ++b) sum[b] = count[b] > 0 ? sum[b] / count[b] - level : 0;
    return sum;
}

// The share left (S) split into its L*, a* and b* parts (they add up to S): over d ≤ 1.3 radii,
// Σ Δo·Δp per channel over Σ |Δp|², Δo the output's change less its mean over 2 ≤ d ≤ 3. With
// no image, the parts a perfect fill from that ring would leave: it flattens the clean
// photograph's own relief (a highlight or shadow under the mark), so Δo is minus that relief.
std::array<double, 3> shareByChannel(const std::vector<float>* image, const zr::testing_support::PlantedPhoto& photo,
                                     const PlantedMark& m) {
    const int W = photo.width, H = photo.height;
    auto lab = [&](const std::vector<float>& pixels, int x, int y) {
        x = std::clamp(x, 0, W - 1), y = std::clamp(y, 0, H - 1);  // y up
        return zr::testing_support::labOfLinear(&pixels[(std::size_t(H - 1 - y) * std::size_t(W) + std::size_t(x)) * 4]);
    };
    const double r = m.radius;
    std::array<double, 3> ring{}, dot{};
    int ringCount = 0;
    double norm = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int y = int(m.y - 3 * r) - 1; y <= int(m.y + 3 * r) + 1; ++y)
            for (int x = int(m.x - 3 * r) - 1; x <= int(m.x + 3 * r) + 1; ++x) {
                const double d = std::hypot(x + 0.5 - m.x, y + 0.5 - m.y) / r;
                const auto c = lab(photo.clean, x, y), p = lab(photo.planted, x, y);
                const auto o = image ? lab(*image, x, y) : c;
                for (int k = 0; k < 3; ++k) {
                    const double change = image ? o[k] - c[k] : c[k];  // the clean relief, unsigned yet
                    if (pass == 0 && d >= 2 && d <= 3) ring[k] += change;
                    if (pass == 1 && d <= 1.3) {
                        const double left = image ? change - ring[k] : -(change - ring[k]);
                        dot[k] += left * (p[k] - c[k]);
                        norm += (p[k] - c[k]) * (p[k] - c[k]);
                    }
                }
                if (pass == 0 && d >= 2 && d <= 3) ++ringCount;
                if (pass == 0 && y == int(m.y + 3 * r) + 1 && x == int(m.x + 3 * r) + 1 && ringCount > 0)
                    for (double& v : ring) v /= ringCount;
            }
    for (double& v : dot) v = norm > 0 ? v / norm : 0;
    return dot;
}

// The planted photograph with the disc of `reach` × r round the mark replaced by a smooth fill
// of what lies round it (per linear channel): the membrane (Laplace's equation: the level of the
// rim carried in, as a push-pull fill does) or the thin plate (the biharmonic equation: the
// rim's slope carried on too). What a heal from the mark's surroundings alone could at best
// give: its share tells a mark a fill can heal from one bound by the clean photograph's own
// relief under it, and whether a fill that follows the surroundings' slope would do.
std::vector<float> rimFilled(const zr::testing_support::PlantedPhoto& photo, const PlantedMark& m, double reach,
                             bool thinPlate) {
    const int W = photo.width, H = photo.height;
    std::vector<float> out = photo.planted;
    const double R = reach * m.radius;
    const int x0 = std::max(2, int(m.x - R) - 1), x1 = std::min(W - 3, int(m.x + R) + 1);
    const int y0 = std::max(2, int(m.y - R) - 1), y1 = std::min(H - 3, int(m.y + R) + 1);
    const long row = long(W) * 4;
    std::vector<long> inside;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (std::hypot(x + 0.5 - m.x, y + 0.5 - m.y) <= R) inside.push_back(long(H - 1 - y) * row + 4L * x);  // y up
    // Gauss-Seidel with over-relaxation; the thin plate starts from the settled membrane.
    for (int sweep = 0; sweep < 800; ++sweep)
        for (const long i : inside)
            for (long k = 0; k < 3; ++k) {
                auto v = [&](long at) { return out[std::size_t(i + at + k)]; };
                out[std::size_t(i + k)] += 1.8f * (0.25f * (v(-4) + v(4) + v(-row) + v(row)) - v(0));
            }
    // The plate settles slowly (its steps shrink with the fourth power of the disc's width): it
    // runs until no sweep moves a value by a millionth.
    for (int sweep = 0; thinPlate && sweep < 100000; ++sweep) {
        float moved = 0;
        for (const long i : inside)
            for (long k = 0; k < 3; ++k) {
                auto v = [&](long dx, long dy) { return out[std::size_t(i + 4 * dx + row * dy + k)]; };
                const float u = (8 * (v(-1, 0) + v(1, 0) + v(0, -1) + v(0, 1)) -
                                 2 * (v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1)) -
                                 (v(-2, 0) + v(2, 0) + v(0, -2) + v(0, 2))) / 20.0f;
                const float step = 1.5f * (u - v(0, 0));
                out[std::size_t(i + k)] += step;
                moved = std::max(moved, std::fabs(step));
            }
        if (moved < 1e-6f) break;
    }
    return out;
}

void printProfile(const char* what, const std::vector<double>& values) {
    std::printf("     %-26s", what);
    for (double v : values) std::printf(" %+.1f", v);
    std::printf("\n");
}

const char* kindOf(const zr::corrections::HealDecision& d) {
    using Kind = zr::corrections::HealDecision::Kind;
    switch (d.kind) {
        case Kind::blemish:
            return "blemish";
        case Kind::redness:
            return "redness";
        case Kind::pigment:
            return "pigment";
        case Kind::mole:
            return "mole";
        case Kind::freckle:
            return "freckle";
        case Kind::manual:
            return "manual";
    }
    return "?";
}

std::string decisionAt(const std::vector<zr::corrections::HealDecision>& decisions, const PlantedMark& m, int width,
                       int height) {
    const zr::corrections::HealDecision* best = nullptr;
    double bestD = 2 * m.radius + 2;
    for (const auto& d : decisions) {
        const double dist = std::hypot(d.x * width - m.x, d.y * height - m.y);
        if (dist < bestD) bestD = dist, best = &d;
    }
    if (!best) return "-";
    using Outcome = zr::corrections::HealDecision::Outcome;
    const char* outcome = best->outcome == Outcome::healed ? "healed"
                          : best->outcome == Outcome::kept ? "kept"
                                                           : "prot";
    return std::string(outcome) + " " + kindOf(*best);
}

void runCase(const std::shared_ptr<zr::engine::DavurodEngine>& engine, const PortraitCase& c,
             const std::filesystem::path& folder, bool profiles, bool dots) {
    const auto portrait = zr::testing_support::plantPortrait(*engine, kPortraits, c);
    const auto& photo = portrait.photo;
    const auto& analysis = portrait.analysis;
    const int W = portrait.width, H = portrait.height;
    const auto run = zr::testing_support::runHealQuality(engine, portrait, c.keepOff);
    const auto& output = run.output;
    const auto& heal = run.heal;
    // The heal delta alone applied to the planted photograph (no fine texture of the output
    // pass), to tell the two apart in the profiles.
    std::vector<float> deltaOnly;
    if (profiles && heal) {
        const zr::engine::ImageOps ops(*engine);
        const Rect full(0, 0, W, H);
        const Image delta = zr::engine::ImageOps::stretchToRect(heal->delta, full);
        const Image applied = ops.fromLab(
            ops.applyOrEmpty(engine->kernels().applyDelta, {ops.toLab(portrait.planted.image), delta}, full));
        deltaOnly = zr::testing_support::readPixels(*engine, applied, W, H);
    }
    const std::vector<zr::corrections::HealDecision> none;
    const auto& decisions = heal ? heal->decisions : none;

    const double sigma = run.textureSigma;
    std::printf("\n%s: %d x %d, work %.0f x %.0f, face scale %.0f (work), texture sigma %.2f px%s\n", c.name.c_str(), W,
                H, analysis.workSize.width, analysis.workSize.height, analysis.faceScale, sigma,
                c.keepOff ? ", keep-moles and keep-freckles off" : "");
    std::printf("  %-2s %-16s %6s %6s %6s %6s %6s  %-6s %-18s %s\n", "#", "kind", "r px", "S", "T", "rim", "halo",
                "verdict", "decision", "at (x, y down)");
    const std::filesystem::path crops = folder / c.name;
    std::filesystem::create_directories(crops);
    for (std::size_t i = 0; i < run.marks.size(); ++i) {
        const auto& o = run.marks[i];
        const PlantedMark& m = o.mark;
        const auto& measure = o.measure;
        std::string verdict;
        if (m.kind == MarkKind::freckleCluster) {
            verdict = std::to_string(o.dotsKept) + "/" + std::to_string(o.dots);
            if (dots) {
                // Each dot: its share in the output, the share it would show left untouched (its
                // neighbours sit in its ring), and the nearest decision.
                for (const auto& dot : m.dots) {
                    const PlantedMark one{m.kind, dot.x, dot.y, dot.radius, 0, {}};
                    std::printf("     dot r %.1f  S %5.2f  untouched %5.2f  %-18s %.0f, %.0f\n", dot.radius,
                                zr::testing_support::measureDotShare(output, photo, dot),
                                zr::testing_support::measureDotShare(photo.planted, photo, dot),
                                decisionAt(decisions, one, W, H).c_str(), dot.x, H - dot.y);
                }
            }
        } else if (o.toHeal) {
            verdict = o.healed ? (o.textureMet ? "HEALED" : "healed") : "left";
        } else {
            verdict = o.kept ? "KEPT" : "lost";
        }
        std::printf("  %-2zu %-16s %6.1f %6.2f %6.2f %6.1f %6.2f  %-7s %-18s %.0f, %.0f\n", i,
                    zr::testing_support::markKindName(m.kind).c_str(), m.radius, measure.share, measure.texture,
                    measure.rim, measure.halo, verdict.c_str(), decisionAt(decisions, m, W, H).c_str(), m.x, H - m.y);
        if (profiles && o.toHeal) {
            // The texture ratio of the heal delta alone and of the planted photograph: whether the
            // delta or the output pass's fine texture sets the healed place's grain.
            if (!deltaOnly.empty())
                std::printf("     T of the heal delta alone %.2f, of the planted photograph %.2f\n",
                            zr::testing_support::measureMark(deltaOnly, photo, m, sigma).texture,
                            zr::testing_support::measureMark(photo.planted, photo, m, sigma).texture);
            // Whether the clean inside is smoother or rougher than the ring the heal's grain follows.
            const auto& lv = measure.levels;
            std::printf("     texture levels (high-pass RMS of L*): clean inside %.2f, band %.2f, ring %.2f; "
                        "output inside %.2f, ring %.2f\n",
                        lv.cleanInside, lv.cleanBand, lv.cleanRing, lv.outputInside, lv.outputRing);
            // Every decision near the mark (a field lesion's is small and may sit off its centre).
            for (const auto& d : decisions)
                if (std::hypot(d.x * W - m.x, d.y * H - m.y) < 2 * m.radius + 2)
                    std::printf("     decision at %.1f, %.1f (down) r %.1f: %s\n", d.x * W, H - d.y * H, d.radius * W,
                                kindOf(d));
            const auto left = shareByChannel(&output, photo, m), flat = shareByChannel(nullptr, photo, m);
            std::printf("     S by channel L* %+.2f a* %+.2f b* %+.2f; a fill flattening the clean relief: L* %+.2f "
                        "a* %+.2f b* %+.2f\n",
                        left[0], left[1], left[2], flat[0], flat[1], flat[2]);
            for (const bool thinPlate : {false, true}) {
                std::printf("     S of a %s fill of the planted rim at", thinPlate ? "thin-plate" : "membrane");
                for (const double reach : {1.3, 1.6, 2.0})
                    std::printf(" %.1f r %+.2f", reach,
                                zr::testing_support::measureMark(rimFilled(photo, m, reach, thinPlate), photo,
                                                                 m, sigma)
                                    .share);
                std::printf("\n");
            }
            static const char* const kChannel[] = {"L*", "a*", "b*"};
            for (int c = 0; c < 3; ++c) {
                const std::string name = kChannel[c];
                printProfile(("clean " + name + " relief:").c_str(), channelProfile(nullptr, photo, m, c));
                printProfile(("planted Δ" + name + ":").c_str(), channelProfile(&photo.planted, photo, m, c));
                printProfile(("output Δ" + name + ":").c_str(), channelProfile(&output, photo, m, c));
                if (!deltaOnly.empty())
                    printProfile(("heal delta alone Δ" + name + ":").c_str(), channelProfile(&deltaOnly, photo, m, c));
            }
        }
        char file[96];
        std::snprintf(file, sizeof file, "%02zu_%s.png", i, zr::testing_support::markKindName(m.kind).c_str());
        std::string name = file;
        std::replace(name.begin(), name.end(), ' ', '_');
        saveCrop(photo, output, m, crops / name);
    }
    std::printf("  blemishes healed %d/%d (texture met %d of them); marks to keep kept %d/%d\n", run.healed,
                run.toHeal, run.healedTextureMet, run.kept, run.keepers);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<PortraitCase> cases = {
        {"astronaut_2048-seed7", "astronaut_2048.jpg", 1, false, 7},
        {"astronaut_2048-seed23", "astronaut_2048.jpg", 1, false, 23},
        {"grace_hopper-x2", "grace_hopper.jpg", 2, false, 7},
        {"astronaut-x1.5", "astronaut.png", 1.5, false, 7},
        {"soft-astronaut_2048", "astronaut_2048.jpg", 1, true, 7},
        {"astronaut_2048-seed7-keep-off", "astronaut_2048.jpg", 1, false, 7, true},
    };
    // Options only (the bench listing every program is asked for, or help): name the portraits
    // and measure nothing, rather than writing crops into a folder named after the option.
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
        if (std::string(argv[1]) != "--benchmark_list_tests")
            std::printf("usage: %s [crop folder] [--verbose|--profiles|--dots] [portrait name part]\n", argv[0]);
        for (const auto& c : cases) std::printf("%s\n", c.name.c_str());
        return 0;
    }
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(argv[0]).parent_path() / "heal_quality";
    const bool verbose = argc > 2 && std::string(argv[2]) == "--verbose";
    const bool profiles = argc > 2 && std::string(argv[2]) == "--profiles";
    const bool dots = argc > 2 && std::string(argv[2]) == "--dots";
    zr::analysis::prepareFaceDetection();
    auto engine = std::make_shared<zr::engine::DavurodEngine>(
        zr::engine::test::makeTestKernelSource({}, zr::engine::test::builtInBodies()));
    if (verbose) zr::platform::overrideDiagnostics(true);
    for (const auto& c : cases) {
        if (argc > 3 && c.name.find(argv[3]) == std::string::npos) continue;
        runCase(engine, c, folder, profiles, dots);
    }
    std::printf("\ncrops (clean | planted | output, 300 %%) in %s\n", folder.c_str());
    return 0;
}
