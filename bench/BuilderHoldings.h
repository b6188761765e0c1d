/*
 * Adds up the pixel memory of a builder's caches in named rows and formats them as a table. One
 * walk goes through the heal result and stage deltas, then the heal, skin, tone and volume caches,
 * and hands their images to the private add overloads. These end in one function that skips empty
 * images and images already met, and adds the others to the row of the given name. The images met
 * and the rows belong to an object made for one walk. The order of the walk decides which row gets
 * a shared image.
 */
#pragma once
// What a correction builder holds between builds, by cache, in megabytes of stored pixels: for
// the benches that say where an editor's memory goes. An image held by two caches counts for the
// first that names it. Call only while no build runs on the builder.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/ToneCaches.h"
#include "corrections/stages/VolumeCaches.h"

namespace zr::bench {

class BuilderHoldings {
public:
    // Rows of (cache, bytes), in the order the caches are listed.
    static std::vector<std::pair<std::string, std::size_t>> of(corrections::CorrectionBuilder& builder) {
        // A fresh object for each call: if seen_ outlived the call, the next one would skip the
        // images counted before and report too little.
        BuilderHoldings h;
        // Moving one of the blocks below can shift bytes from one row to another, but the total
        // stays the same, since each distinct image is counted once wherever it is met first.
        if (auto heal = builder.healResult()) h.add("heal result", {heal->delta, heal->map});
        for (const auto& stage : builder.stages()) h.add("stage deltas", stage.delta);

        auto& heal = builder.healCaches();
        // Rows stand for caches, not bodies: the name is the same on each pass of the loop, so the
        // weights of several bodies add up in one row.
        for (const auto& [body, weights] : heal.healWeights) h.add("heal weights", {weights});
        for (const auto& [body, basis] : heal.healBases) {
            h.add("heal basis (low-pass, shrink, bumps)", {basis.lowpass, basis.shrink});
            if (basis.bumps) h.add("heal basis (low-pass, shrink, bumps)", {basis.bumps->first});
            for (const auto& [factor, level] : basis.levels)
                h.add("detection levels", {level.lowpass, level.weight, level.shrink});
            for (const auto& [index, scale] : basis.scales) h.add("detection blurs", {scale.g1, scale.g2});
            for (const auto& [index, prime] : basis.primes) {
                h.add("detection primes", {prime.feature, prime.localMod});
                for (const auto& [factor, mod] : prime.levelMods) h.add("detection primes", {mod});
                // Without braces the call takes the optional overload, so a value that is not
                // there adds nothing.
                h.add("detection primes", prime.grownFeature);
            }
        }
        if (heal.detection) h.add("detection map", {heal.detection->accum});
        h.add("evenness", heal.evenFeatures);
        if (heal.evenWeights) h.add("evenness", {heal.evenWeights->skin, heal.evenWeights->small});
        if (heal.even) {
            const auto& e = *heal.even;
            h.add("evenness rebuild images", {e.applied, e.base, e.smallBase, e.packed, e.excess, e.smooth, e.result});
            // A second call with the same name continues the row above; splitting the list changes
            // nothing in the sum.
            h.add("evenness rebuild images", {e.coarse[0], e.coarse[1], e.coarse[2], e.coarse[3]});
        }
        if (heal.deltaSum) {
            h.addAll("heal delta parts", heal.deltaSum->parts);
            h.add("heal delta parts", {heal.deltaSum->sum});
        }
        h.add("linear lightness", heal.linearLightness);
        if (heal.unspotted) {
            const auto& u = *heal.unspotted;
            h.add("unspotted heal (map, masks, fills)", {u.detection});
            h.add("unspotted heal (map, masks, fills)", u.map);
            h.add("unspotted heal (map, masks, fills)", u.fieldProbability);
            if (u.masks) {
                h.add("unspotted heal (map, masks, fills)", {u.masks->extended, u.masks->frozen, u.masks->donorHoles});
                h.add("unspotted heal (map, masks, fills)", u.masks->fieldMask);
                h.add("unspotted heal (map, masks, fills)", u.masks->hole);
            }
            // These are plain arrays without an image node, so their size is added directly,
            // without the check for duplicates.
            h.arrays("unspotted heal arrays", u.data.size() + u.extra.size());
        }
        if (heal.strands) {
            const auto& s = *heal.strands;
            h.add("strands", {s.strands});
            h.add("strands", s.reach);
            h.add("strands", s.mask);
            h.add("strands", s.cut);
        }

        auto& skin = builder.skinCaches();
        for (const auto& stored : skin.storedSkins) h.add("skin weights", stored);
        for (const auto& strict : skin.strictSkins) h.add("skin weights", strict);
        h.add("skin weights", skin.powderWeight);
        h.add("skin weights", skin.powderInterior);
        if (skin.powder) {
            h.add("powder", {skin.powder->delta});
            if (const auto& i = skin.powder->images)
                h.add("powder rebuild images",
                      {i->smooth, i->fine, i->squares, i->probe, i->guidedFine, i->guidedCoarse});
        }
        // Counts one dodge and burn analysis under the row it is given. It serves the analysis
        // kept by itself and the one inside the rebuild images; an image found in both stays with
        // the first, as seen_ already has it by the second call.
        const auto dodge = [&](const std::string& name,
                               const corrections::CorrectionBuilder::SkinCaches::DodgeAnalysis& d) {
            h.add(name, {d.tensors[0], d.tensors[1], d.tensors[2], d.local, d.form});
            h.add(name, d.squares);
            h.add(name, d.probe);
            h.add(name, d.reducedLocal);
            for (const auto& t : d.reducedTensors) h.add(name, t);
        };
        if (skin.dodge) dodge("dodge and burn analysis", *skin.dodge);
        if (skin.mattify)
            h.add("mattify rebuild images", {skin.mattify->lowpass, skin.mattify->firstShine, skin.mattify->shine});
        if (skin.dodgeImages) {
            const auto& d = *skin.dodgeImages;
            h.add("dodge and burn rebuild images", {d.base, d.levels[0], d.levels[1], d.levels[2], d.levels[3]});
            dodge("dodge and burn rebuild images", d.analysis);
        }

        auto& tone = builder.toneCaches();
        if (tone.field) {
            const auto& f = *tone.field;
            h.add("tone field", {f.fine, f.target, f.cluster, f.region, f.spots, f.clusters, f.shield, f.references});
        }
        if (tone.rebuildImages) {
            const auto& r = *tone.rebuildImages;
            h.add("tone rebuild images", {r.halfBase, r.quarterBase, r.targetPasses[0], r.targetPasses[1],
                                          r.regionPasses[0], r.regionPasses[1]});
        }
        for (const auto& [body, pair] : tone.weights) h.add("tone weights, shield, regions", {pair.first, pair.second});
        if (tone.shield) h.add("tone weights, shield, regions", {tone.shield->second});
        h.add("tone weights, shield, regions", tone.regions);
        if (tone.references) h.add("tone weights, shield, regions", {tone.references->second});

        auto& volume = builder.volumeCaches();
        for (const auto& weights : volume.weights)
            if (weights) h.add("volume weights", {weights->weight, weights->guarded, weights->smooth});
        return h.rows_;
    }

    // The rows of those of a megabyte or more, under a title line with the total.
    static std::string report(const char* title, corrections::CorrectionBuilder& builder) {
        // The total takes in the small rows that the loop below leaves out, so the printed rows
        // can add up to less than the title line says.
        std::size_t total = 0;
        const auto rows = of(builder);
        for (const auto& [name, bytes] : rows) total += bytes;
        // The buffer serves the title and each row in turn. Keep titles well under 160 characters:
        // snprintf cuts a longer line, and its newline with it.
        char line[160];
        std::snprintf(line, sizeof line, "  %s: %.0f MB\n", title, total / 1e6);
        std::string out = line;
        for (const auto& [name, bytes] : rows) {
            // The limit is 1,048,576 bytes while the figures are printed in millions: a row of
            // 1,040,000 bytes is left out, though it would have read 1 MB.
            if (bytes < (std::size_t(1) << 20)) continue;
            std::snprintf(line, sizeof line, "    %-40s %6.0f MB\n", name.c_str(), bytes / 1e6);
            out += line;
        }
        return out;
    }

private:
    // Takes braced lists of images that are there for certain; the optional overload below takes a
    // single value that may be missing.
    void add(const std::string& name, std::initializer_list<imaging::Image> images) {
        addAll(name, std::vector<imaging::Image>(images));
    }
    // Both add overloads end here, so this is the one place where images are checked and counted.
    void addAll(const std::string& name, const std::vector<imaging::Image>& images) {
        for (const imaging::Image& image : images) {
            // Emptiness is tested first, so an empty image never enters seen_. The insert both
            // asks and records: it reports false for a node already met. A row is made only after
            // both tests, so a cache whose images were all counted earlier gets no row from here.
            if (image.isEmpty() || !seen_.insert(image.node()).second) continue;
            row(name) += image.heldBytes();
        }
    }
    void add(const std::string& name, const std::optional<imaging::Image>& image) {
        if (image) addAll(name, {*image});
    }
    // Has no check for duplicates: naming the same storage twice would count it twice. It also
    // makes the row when the size is zero.
    void arrays(const std::string& name, std::size_t bytes) { row(name) += bytes; }
    // Finds the row by name or appends it at zero, which keeps the rows in the order of first use.
    // The reference holds only until the next row is appended, as the vector may then move its
    // elements; callers add to it at once.
    std::size_t& row(const std::string& name) {
        for (auto& [n, bytes] : rows_)
            if (n == name) return bytes;
        rows_.emplace_back(name, 0);
        return rows_.back().second;
    }

    // Bare addresses that own nothing. They identify images only while the caches keep those
    // images alive, since a freed address could be used again for another image.
    std::set<const void*> seen_;
    std::vector<std::pair<std::string, std::size_t>> rows_;
};

}  // namespace zr::bench
