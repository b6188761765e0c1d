#include "corrections/CorrectionBuilder.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "corrections/EffectiveSettings.h"
#include "corrections/EyeRegions.h"
#include "corrections/detail/StepTimes.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/StageWindows.h"
#include "corrections/stages/ToneCaches.h"
#include "engine/DavurodEngine.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using settings::DavurodSettings;

namespace {

// The record's JSON with object keys sorted (nlohmann::json keeps its keys sorted).
CorrectionBuilder::Key sortedJson(const platform::ordered_json& value) {
    return platform::writeJson(nlohmann::json(value));
}

CorrectionBuilder::Key healKeyOf(const platform::ordered_json& encoded, const std::string& disabledFeatures,
                                 bool forMeasurement) {
    CorrectionBuilder::Key key = sortedJson(encoded.at("heal"));
    key += disabledFeatures;
    if (forMeasurement) key.push_back('\0');
    return key;
}

std::vector<CorrectionBuilder::Key> stageKeysOf(const platform::ordered_json& encoded,
                                                const std::vector<StageRow>& rows) {
    std::vector<CorrectionBuilder::Key> out;
    out.reserve(rows.size());
    for (const StageRow& row : rows) out.push_back(sortedJson(encoded.at(std::string(row.settingsField))));
    return out;
}

// Ends a build between two stages when asked to; whatever was cached so far stays valid.
void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError{};
}

// The heal key as far as the stages after healing may be rebuilt over what the heal delta changed:
// two builds whose heal keys differ but agree in this one differ, for those stages, by their heal
// delta and decisions alone. With `anyHealEdit`, all the stages read of the heal settings besides
// the heal result (skin tone reads keepFreckles); otherwise every heal setting but the spots.
CorrectionBuilder::Key healKeyForStages(const platform::ordered_json& encoded, const settings::DavurodSettings& working,
                                        bool anyHealEdit, const std::string& disabledFeatures, bool forMeasurement) {
    CorrectionBuilder::Key key;
    if (anyHealEdit) {
        key = working.heal.keepFreckles ? "freckles kept " : "freckles healed ";
    } else {
        platform::ordered_json heal = encoded.at("heal");
        heal.erase("spots");
        key = sortedJson(heal);
    }
    key += disabledFeatures;
    if (forMeasurement) key.push_back('\0');
    return key;
}

// Clears the builder's rebuild record however the stage ends.
template <class T>
struct ClearedOnExit {
    std::optional<T>& slot;
    ~ClearedOnExit() { slot.reset(); }
};

// Whether a heal key is a measurement build's (its last byte 0x00; JSON never ends so).
bool measuredKey(const CorrectionBuilder::Key& key) { return !key.empty() && key.back() == '\0'; }

CorrectionBuilder::HealResult emptyHeal(const CorrectionBuilder::Key& key, const Image& clear) {
    return {key, clear, clear, 0, {}, {}};
}

}  // namespace

namespace keys {

CorrectionBuilder::Key healKey(const DavurodSettings& working, const std::string& disabledFeatures,
                               bool forMeasurement) {
    return healKeyOf(working.encode(), disabledFeatures, forMeasurement);
}

std::vector<CorrectionBuilder::Key> stageKeys(const DavurodSettings& working) {
    static const std::vector<StageRow> rows = CorrectionBuilder::StageOperations::program().stages;
    return stageKeysOf(working.encode(), rows);
}

CorrectionBuilder::Key backdropKey(const DavurodSettings& working) {
    const auto& b = working.backdrop;
    return platform::writeJson(nlohmann::json::array({b.edgeProtection, b.scale, b.dust}));
}

}  // namespace keys

StageEntry& CorrectionBuilder::StageOperations::entry(std::string_view name) {
    for (StageRow& row : stages) {
        if (row.name == name) return row.entry;
    }
    throw std::out_of_range("no correction stage named " + std::string(name));
}

CorrectionBuilder::CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine,
                                     analysis::PhotoAnalysis analysis, std::shared_ptr<PixelBlockPool> pixelBlocks)
    : CorrectionBuilder(std::move(engine), std::move(analysis), StageOperations::program(), std::move(pixelBlocks)) {}

CorrectionBuilder::CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine,
                                     analysis::PhotoAnalysis analysis, StageOperations operations,
                                     std::shared_ptr<PixelBlockPool> pixelBlocks)
    : engine_(std::move(engine)), analysis_(std::move(analysis)), ops_(*engine_), operations_(std::move(operations)),
      pixelBlocks_(std::move(pixelBlocks)) {}

Rect CorrectionBuilder::workRect() const { return {0, 0, analysis_.workSize.width, analysis_.workSize.height}; }

std::optional<CorrectionBuilder::HealResult> CorrectionBuilder::healResult() const {
    std::lock_guard guard(lock_);
    return heal_;
}

std::vector<std::string> CorrectionBuilder::windowedStages() const {
    std::lock_guard guard(lock_);
    return windowedStages_;
}

std::vector<CorrectionBuilder::Stage> CorrectionBuilder::stages() const {
    std::lock_guard guard(lock_);
    return stages_;
}

void CorrectionBuilder::releaseCaches(Release what) {
    std::lock_guard guard(lock_);
    releaseLocked(what);
}

void CorrectionBuilder::releaseCachesWhenIdle() {
    // Asked first, then tried: a build that ends between the two still finds the request at its
    // end or at the next build's start.
    releaseAsked_.store(true);
    // The lock may also be held for a moment by a reader; only a build is not waited for.
    while (!building_.load()) {
        std::unique_lock guard(lock_, std::try_to_lock);
        if (guard.owns_lock()) {
            releaseIfAsked();
            return;
        }
        std::this_thread::yield();
    }
}

void CorrectionBuilder::releaseIfAsked() {
    if (releaseAsked_.exchange(false)) releaseLocked(Release::everything);
}

void CorrectionBuilder::releaseLocked(Release what) {
    if (what == Release::everything) healCaches_.reset();
    heal_.reset();
    stages_.clear();
    backdrop_.reset();
    regions_.reset();
    shine_ = Shine{};
    if (what == Release::allButAnalysisCaches) {
        if (healCaches_) healCaches_->keepAnalysisCachesOnly();
        if (skinCaches_) skinCaches_->keepAnalysisCachesOnly();
        if (toneCaches_) toneCaches_->keepAnalysisCachesOnly();
        return;
    }
    guardCache_.reset();
    formCache_.reset();
    skinCaches_.reset();
    toneCaches_.reset();
    volumeCaches_.reset();
}

void CorrectionBuilder::releaseStageImages() {
    // Each of these follows the heal result through its key, so a new heal result never reuses
    // them. The heal result and the stages' deltas stay: a heal that throws leaves them cached.
    if (skinCaches_) skinCaches_->keepAnalysisCachesOnly();
    if (toneCaches_) {
        toneCaches_->field.reset();
        toneCaches_->rebuildImages.reset();
    }
}

WorkCorrections CorrectionBuilder::build(const DavurodSettings& settings, bool forMeasurement, std::stop_token stop) {
    return build(settings, engine_->degradation(), forMeasurement, std::move(stop));
}

WorkCorrections CorrectionBuilder::build(const DavurodSettings& settings, const engine::Degradation& degradation,
                                         bool forMeasurement, std::stop_token stop) {
    std::lock_guard guard(lock_);
    // A release asked for while the last build ran; and one asked for while this one runs goes
    // as it ends, thrown or not (declared after the guard: it runs under the lock).
    building_.store(true);
    releaseIfAsked();
    struct ReleasedIfAsked {
        CorrectionBuilder& builder;
        ~ReleasedIfAsked() {
            builder.releaseIfAsked();
            builder.building_.store(false);
        }
    } releasedIfAsked{*this};
    throwIfStopped(stop);
    const DavurodSettings s = effectiveSettings(settings.sanitize().makeCorrectionsKey(), degradation);
    const Rect rect = workRect();
    const Image clear = engine::ImageOps::transparentImage(rect);
    const auto& kernels = engine_->kernels();

    // Every key comes from one encoding; a failure here changes nothing.
    const platform::ordered_json encoded = s.encode();
    const Key healKey = healKeyOf(encoded, degradation.cacheKey(), forMeasurement);
    StageContext context{*this, *engine_, analysis_, ops_};
    measuring_ = forMeasurement;
    struct MeasuringCleared {
        bool& measuring;
        ~MeasuringCleared() { measuring = false; }
    } measuringCleared{measuring_};

    // After an edit of the spots alone (or, with small images, of any heal setting the
    // later stages do not read themselves), those stages change only near what the heal delta
    // changed: they are rebuilt over those windows on their last build's images.
    windowedStages_.clear();
    std::optional<HealResult> previousHeal;
    std::vector<Stage> previousStages;
    std::optional<std::vector<imaging::PixelRect>> inputChange;
    if (!heal_ || heal_->key != healKey) {
        const bool worthHealing = s.heal.enabled && (analysis_.hasFaces() || analysis_.hasPerson ||
                                                     analysis_.skinFrame || !s.heal.spots.empty());
        const Key forStages = healKeyForStages(encoded, s, smallImages_, degradation.cacheKey(), forMeasurement);
        if (heal_ && healKeyForStages_ == forStages && keepsRebuildImages()) {
            previousHeal = heal_;
            previousStages = stages_;
        } else {
            // The stages' images of the last build cannot serve this one: gone before the heal
            // renders, their memory serves this build's images instead of fresh pages.
            releaseStageImages();
            // What a measurement build made serves no build that composes (their keys differ in
            // its last byte), and the next measurement finds it replaced by then: gone before
            // the heal renders too.
            if (heal_ && measuredKey(heal_->key) && !forMeasurement) {
                heal_.reset();
                stages_.clear();
            }
        }
        const detail::StepTimer timer("build step ", "heal");
        HealResult r =
            worthHealing ? operations_.heal(context, s.heal, healKey, !forMeasurement) : emptyHeal(healKey, clear);
        heal_ = std::move(r);
        healKeyForStages_ = forStages;
        stages_.clear();
        if (previousHeal) inputChange = changedTiles(previousHeal->delta, heal_->delta);
    }
    const std::optional<std::vector<imaging::PixelRect>> healChange = inputChange;

    const std::vector<StageRow>& rows = operations_.stages;
    const auto stageKeys = stageKeysOf(encoded, rows);
    std::size_t built = rows.size();
    if (forMeasurement) {
        while (built > 0 && !rows[built - 1].measured) --built;
    }
    Key runningKey = healKey;
    Key previousKey = previousHeal ? previousHeal->key : Key();
    std::vector<Image> results;
    for (std::size_t i = 0; i < built; ++i) {
        throwIfStopped(stop);
        const Key previousInputKey = previousKey;
        runningKey += stageKeys[i];
        previousKey += stageKeys[i];
        if (i < stages_.size() && stages_[i].key == runningKey) {
            results.push_back(stages_[i].delta.value_or(clear));
            continue;
        }
        stages_.resize(i);
        Image sum = heal_->delta;
        for (const Image& r : results) sum = ops_.add(sum, r);
        const Image input = ops_.applyOrEmpty(kernels.applyDelta, {analysis_.lab, sum}, rect);
        // The same stage settings as the last build's: only its input changed, within inputChange.
        const bool windowable = inputChange && i < previousStages.size() && previousStages[i].key == previousKey &&
                                tileShare(*inputChange, rect) < rebuildWindowShare_;
        const std::optional<Image> previousDelta = windowable ? previousStages[i].delta : std::nullopt;
        if (windowable)
            rebuild_ = Rebuild{previousKey, previousInputKey, previousDelta, {{input, *inputChange}}, false};
        if (inputChange && platform::diagnosticsEnabled()) {
            char line[120];
            std::snprintf(line, sizeof line, "  rebuild %s input windows=%zu share=%.4f%s",
                          std::string(rows[i].name).c_str(), inputChange->size(), tileShare(*inputChange, rect),
                          windowable ? "" : " whole");
            platform::printDiagnosticLine(line);
        }
        stageKey_ = runningKey;
        const detail::StepTimer timer("build step ", rows[i].name);
        ClearedOnExit<Rebuild> clearRebuild{rebuild_};
        std::optional<Image> delta = rows[i].entry(context, input, s);
        // Where a delta set into its last build's changed, found once.
        std::optional<std::vector<imaging::PixelRect>> deltaChange;
        if (delta && rebuild_ && rebuild_->windowed && previousDelta) {
            imaging::ChangedImage refixed = refixChanged(*engine_, previousDelta, *delta, rebuild_->changes, rect,
                                                         PixelFormat::RGBA16F, rebuildWindowShare_);
            delta = refixed.image;
            deltaChange = refixed.windows;
            windowedStages_.emplace_back(rows[i].name);
            if (platform::diagnosticsEnabled()) {
                char line[120];
                std::snprintf(line, sizeof line, "  rebuild %s delta share=%.4f", std::string(rows[i].name).c_str(),
                              tileShare(refixed.windows, rect));
                platform::printDiagnosticLine(line);
            }
        } else if (delta) {
            delta = engine_->materialize(*delta, PixelFormat::RGBA16F, windowable);
        }
        // Where this stage's delta changed adds to where the next stage's input did.
        if (inputChange) {
            if (!windowable) {
                inputChange.reset();
            } else if (delta && previousDelta) {
                const auto tiles = deltaChange ? *deltaChange : changedTiles(*previousDelta, *delta);
                inputChange->insert(inputChange->end(), tiles.begin(), tiles.end());
            } else if (delta || previousDelta) {
                inputChange.reset();
            }
        }
        stages_.push_back({runningKey, delta});
        results.push_back(delta.value_or(clear));
    }

    results.resize(rows.size(), clear);

    throwIfStopped(stop);
    Image backdropMask = clear, backdropColor = clear;
    float backdropTau = 0.01f;
    if (s.backdrop.enabled && !forMeasurement) {
        const detail::StepTimer timer("build step ", "backdrop");
        const Key key = keys::backdropKey(s);
        if (!backdrop_ || backdrop_->key != key) backdrop_ = operations_.backdrop(context, s.backdrop, key);
        backdropMask = backdrop_->mask;
        backdropColor = backdrop_->color;
        backdropTau = backdrop_->tau;
    }

    // Automatic settings read the eyes from the analysis; only a build that composes packs them.
    // It follows the backdrop alone, so an edit of anything else reuses it.
    Image regions = clear;
    if (!forMeasurement) {
        const Key regionsKey = s.backdrop.enabled && backdrop_ ? "backdrop " + backdrop_->key : Key();
        if (!regions_ || regions_->first != regionsKey) {
            const detail::StepTimer timer("build step ", "regions");
            regions_.reset();
            const Image packed = packedRegions(ops_, analysis_, backdropMask);
            regions_ = {regionsKey, engine_->materialize(packed, PixelFormat::RGBA16F, false)};
        }
        regions = regions_->second;
    }

    const bool shineValid = s.mattify.enabled && (analysis_.hasFaces() || analysis_.hasPerson);
    if (shine_.read) {
        engine::PendingRead read = std::move(*shine_.read);
        shine_.read.reset();
        read.wait();
        if (read.failure) {
            // The next build runs the mattify stage again and so issues a new read.
            stages_.clear();
            std::rethrow_exception(read.failure);
        }
        const std::vector<float> f = read.bitmap ? read.bitmap->floatValues() : std::vector<float>{};
        shine_.coverage = f.size() == 4 && f[1] > 0.00001f ? f[0] / f[1] : 0.0f;
    }

    throwIfStopped(stop);
    std::optional<Image> powder;
    if (s.powder.enabled && !forMeasurement) {
        // Powder reads the heal delta alone.
        if (healChange && tileShare(*healChange, rect) < rebuildWindowShare_)
            rebuild_ =
                Rebuild{previousHeal->key, previousHeal->key, std::nullopt, {{heal_->delta, *healChange}}, false};
        ClearedOnExit<Rebuild> clearRebuild{rebuild_};
        const detail::StepTimer timer("build step ", "powder");
        powder = operations_.powder(context, heal_->delta, healKey);
        if (rebuild_ && rebuild_->windowed) windowedStages_.emplace_back("powder");
    }

    Image skin = ops_.channel(analysis_.maps, 0);
    if (!s.heal.bodyToo && analysis_.hasFaces()) skin = ops_.multiply(skin, ops_.channel(analysis_.maps, 1));

    // Renders finish before they return here, so no wait for the device is left to make.
    WorkCorrections out;
    out.heal = heal_->delta;
    out.healMap = heal_->map;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].layer) out.*rows[i].layer = results[i];
    }
    out.skin = skin;
    out.shine = shineValid && shine_.map ? *shine_.map : clear;
    out.regions = regions;
    out.backdrop = backdropColor;
    out.maxDonor = heal_->maxDonor;
    out.backdropTau = backdropTau;
    out.stats = heal_->stats;
    out.stats.shineCoverage = shineValid ? shine_.coverage : 0.0f;
    out.decisions = heal_->decisions;
    out.powder = std::move(powder);
    return out;
}

}  // namespace zr::corrections
