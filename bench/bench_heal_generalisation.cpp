// How healing generalises: on every portrait fixture, light and darker skin (enlarged where the
// face is small), marks planted relative to the skin under them at random places of open skin
// drawn from a seed, through the real pipeline at the defaults (analysis of the planted
// photograph, a build with healing alone, the compose pass at full size). Each kind of mark is
// scored over all seeds as healed (at most 0.30 of it left), left, or healed with a seam (a dark
// rim below −4 L*); moles are scored as kept (at least 0.85 of them left). The portraits split in
// two: those the detection was tuned on (the heal tests plant on them) and those it is only
// measured on. Arguments: the number of seeds (3 by default) and a part of the portrait names to
// run only those. Not a timing: run by hand to see where healing stands.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/FaceDetection.h"
#include "corrections/planner/HealDecision.h"
#include "engine/DavurodEngine.h"
#include "support/HealQualityRun.h"
#include "support/MarkPlanting.h"
#include "settings/DavurodTool.h"
#include "support/TestKernelSource.h"

namespace {

using zr::testing_support::MarkKind;
using zr::testing_support::MarkRequest;
using zr::testing_support::PortraitCase;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_PORTRAIT_FIXTURES);

// The kinds scored, each a request planted on every portrait at every seed.
struct Kind {
    const char* name;
    MarkRequest request;
};

const std::vector<Kind> kKinds = {
    {"papule", {MarkKind::skinPapule, 2}},
    {"inflamed red", {MarkKind::strongPimple, 1}},
    {"pustule, pale centre", {MarkKind::whitehead, 2}},
    {"dusky flat", {MarkKind::duskyMark, 1}},
    {"large papule (6 %)", {MarkKind::skinPapule, 1, 0, 1, false, std::nullopt, 1.65}},
    {"faint dusky", {MarkKind::duskyMark, 1, 0, 0.5}},
    {"faint papule in shade", {MarkKind::skinPapule, 1, 0, 0.5, true}},
    {"mole (keep)", {MarkKind::darkMole, 2}},
};

struct Portrait {
    PortraitCase photo;
    bool darker = false;
    bool tuned = false;  // the heal tests plant on it
};

struct Tally {
    int planted = 0, healed = 0, seams = 0, kept = 0;
    void add(const Tally& t) {
        planted += t.planted, healed += t.healed, seams += t.seams, kept += t.kept;
    }
};

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0; }

void printRow(const char* what, const std::vector<Tally>& byKind) {
    std::printf("  %-30s", what);
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        const Tally& t = byKind[k];
        const int good = kKinds[k].request.kind == MarkKind::darkMole ? t.kept : t.healed;
        if (t.planted == 0)
            std::printf(" %13s", "-");
        else
            std::printf(" %4d/%-3d%s%3.0f%%", good, t.planted, t.seams > 0 ? "s" : " ", percent(good, t.planted));
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Portrait> portraits = {
        {{"astronaut_2048", "astronaut_2048.jpg", 1}, false, true},
        {{"red_hair", "brown_skin_woman_red_hair_blue_wall.jpg", 1}, true, true},
        {{"graffiti_x2", "dark_skin_man_graffiti_wall.jpg", 2}, true, true},
        {{"glasses_x2", "brown_skin_woman_glasses.jpg", 2}, true, true},
        {{"hat_x2", "dark_skin_man_hat_pale_wall.jpg", 2}, true, true},
        {{"grace_hopper_x2", "grace_hopper.jpg", 2}, false, false},
        {{"astronaut_512_x2", "astronaut.png", 2}, false, false},
        {{"locs_x3", "dark_skin_man_locs_white_wall.jpg", 3}, true, false},
    };
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
        if (std::string(argv[1]) != "--benchmark_list_tests")
            std::printf("usage: %s [seeds] [portrait name part]\n", argv[0]);
        for (const auto& p : portraits) std::printf("%s\n", p.photo.name.c_str());
        return 0;
    }
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    zr::analysis::prepareFaceDetection();
    auto engine = std::make_shared<zr::engine::DavurodEngine>(
        zr::engine::test::makeTestKernelSource({}, zr::engine::test::builtInBodies()));
    std::vector<MarkRequest> requests;
    for (const auto& k : kKinds) requests.push_back(k.request);

    std::printf("kinds:");
    for (std::size_t k = 0; k < kKinds.size(); ++k) std::printf(" [%zu] %s;", k, kKinds[k].name);
    std::printf("\nper cell: healed (kept for moles) / planted, s when a healed mark left a seam\n");
    // Per portrait and kind, over the seeds.
    std::map<std::string, std::vector<Tally>> tallies;
    for (const auto& p : portraits) {
        if (argc > 2 && p.photo.name.find(argv[2]) == std::string::npos) continue;
        auto& byKind = tallies[p.photo.name];
        byKind.assign(kKinds.size(), {});
        for (int s = 0; s < seeds; ++s) {
            PortraitCase c = p.photo;
            c.seed = 1000 + std::uint32_t(s) * 7919;
            c.marks = requests;
            const auto planted = zr::testing_support::plantPortrait(*engine, kPortraits, c);
            if (planted.analysis.faces.empty()) {
                std::printf("%s: no face found, not measured\n", c.name.c_str());
                break;
            }
            const auto run = zr::testing_support::runHealQuality(engine, planted, false);
            for (const auto& o : run.marks) {
                Tally& t = byKind[o.mark.request];
                ++t.planted;
                t.healed += o.healed;
                t.kept += o.kept;
                t.seams += o.healed && !o.rimMet;
                if (!o.healed && o.toHeal)
                    std::printf("  %s seed %u: %s left at %.0f, %.0f (y down), r %.1f, S %.2f, decision %s\n",
                                c.name.c_str(), c.seed, kKinds[o.mark.request].name, o.mark.x,
                                planted.height - o.mark.y, o.mark.radius, o.measure.share,
                                o.decision ? (std::string(zr::settings::rawValue(o.decision->outcome)) + " " +
                                              std::string(zr::settings::rawValue(o.decision->kind)))
                                                 .c_str()
                                           : "none");
                if (!o.toHeal && !o.kept)
                    std::printf("  %s seed %u: mole lost at %.0f, %.0f (y down), S %.2f\n", c.name.c_str(), c.seed,
                                o.mark.x, planted.height - o.mark.y, o.measure.share);
            }
        }
    }

    std::printf("\n  %-30s", "portrait");
    for (std::size_t k = 0; k < kKinds.size(); ++k) std::printf(" %13s", ("[" + std::to_string(k) + "]").c_str());
    std::printf("\n");
    for (const bool tuned : {true, false}) {
        std::printf("%s\n", tuned ? "tuned on:" : "measured only:");
        for (const auto& p : portraits)
            if (p.tuned == tuned && tallies.count(p.photo.name))
                printRow((p.photo.name + (p.darker ? " (darker)" : " (light)")).c_str(), tallies[p.photo.name]);
        for (const bool darker : {false, true}) {
            std::vector<Tally> sum(kKinds.size());
            for (const auto& p : portraits)
                if (p.tuned == tuned && p.darker == darker && tallies.count(p.photo.name))
                    for (std::size_t k = 0; k < kKinds.size(); ++k) sum[k].add(tallies[p.photo.name][k]);
            printRow(darker ? "  all darker skin" : "  all light skin", sum);
        }
    }
    // The worst portrait of each kind, over both sets.
    std::printf("\nworst portrait per kind:\n");
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        std::string worst;
        double least = 101;
        for (const auto& [name, byKind] : tallies) {
            const Tally& t = byKind[k];
            if (t.planted == 0) continue;
            const double share =
                percent(kKinds[k].request.kind == MarkKind::darkMole ? t.kept : t.healed, t.planted);
            if (share < least) least = share, worst = name;
        }
        if (!worst.empty()) std::printf("  %-24s %-20s %3.0f%%\n", kKinds[k].name, worst.c_str(), least);
    }
    return 0;
}
