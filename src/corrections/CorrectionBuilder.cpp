#include "corrections/CorrectionBuilder.h"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/DavurodEngine.h"
#include "platform/Json.h"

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

std::array<CorrectionBuilder::Key, 5> stageKeysOf(const platform::ordered_json& encoded) {
    return {sortedJson(encoded.at("mattify")), sortedJson(encoded.at("dodgeBurn")), sortedJson(encoded.at("skinTone")),
            sortedJson(encoded.at("volume")), sortedJson(encoded.at("fabric"))};
}

CorrectionBuilder::HealResult emptyHeal(const CorrectionBuilder::Key& key, const Image& clear) {
    return {key, clear, clear, 0, {}, {}};
}

}  // namespace

namespace keys {

CorrectionBuilder::Key healKey(const DavurodSettings& working, const std::string& disabledFeatures, bool forMeasurement) {
    return healKeyOf(working.encode(), disabledFeatures, forMeasurement);
}

std::array<CorrectionBuilder::Key, 5> stageKeys(const DavurodSettings& working) { return stageKeysOf(working.encode()); }

CorrectionBuilder::Key backdropKey(const DavurodSettings& working) {
    const auto& b = working.backdrop;
    return platform::writeJson(nlohmann::json::array({b.edgeProtection, b.scale, b.dust}));
}

}  // namespace keys

CorrectionBuilder::StageOperations CorrectionBuilder::StageOperations::program() {
    StageOperations o;
    o.heal = [](CorrectionBuilder& b, const settings::HealSettings& s, const Key& key, bool spare) {
        return b.buildHeal(s, key, spare);
    };
    o.mattify = [](CorrectionBuilder& b, const Image& input, const settings::MattifySettings& s) {
        return b.buildMattify(input, s);
    };
    o.dodgeBurn = [](CorrectionBuilder& b, const Image& input, const settings::DodgeBurnSettings& s) {
        return b.buildDodgeBurn(input, s);
    };
    o.skinTone = [](CorrectionBuilder& b, const Image& input, const settings::SkinToneSettings& s, bool keepFreckles) {
        return b.buildSkinTone(input, s, keepFreckles);
    };
    o.volume = [](CorrectionBuilder& b, const Image& input, const settings::VolumeSettings& s) {
        return b.buildVolume(input, s);
    };
    o.fabric = [](CorrectionBuilder& b, const Image& input, bool enabled, double amount, double scale,
                  double protectPatterns) { return b.buildFabric(input, enabled, amount, scale, protectPatterns); };
    o.backdrop = [](CorrectionBuilder& b, const settings::BackdropSettings& s, const Key& key) {
        return b.buildBackdrop(s, key);
    };
    o.powder = [](CorrectionBuilder& b, const Image& healDelta, const Key& healKey) {
        return b.buildPowder(healDelta, healKey);
    };
    return o;
}

CorrectionBuilder::CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine, analysis::PhotoAnalysis analysis)
    : CorrectionBuilder(std::move(engine), std::move(analysis), StageOperations::program()) {}

CorrectionBuilder::CorrectionBuilder(std::shared_ptr<const engine::DavurodEngine> engine, analysis::PhotoAnalysis analysis,
                                     StageOperations operations)
    : engine_(std::move(engine)), analysis_(std::move(analysis)), ops_(*engine_), operations_(std::move(operations)) {}

Rect CorrectionBuilder::workRect() const { return {0, 0, analysis_.workSize.width, analysis_.workSize.height}; }

std::optional<CorrectionBuilder::HealResult> CorrectionBuilder::healResult() const {
    std::lock_guard guard(lock_);
    return heal_;
}

std::vector<CorrectionBuilder::Stage> CorrectionBuilder::stages() const {
    std::lock_guard guard(lock_);
    return stages_;
}

WorkCorrections CorrectionBuilder::build(const DavurodSettings& settings, bool forMeasurement) {
    std::lock_guard guard(lock_);
    const engine::Degradation degradation = engine_->degradation();
    const DavurodSettings s = degradation.applyToSettings(settings.sanitize().makeCorrectionsKey());
    const Rect rect = workRect();
    const Image clear = engine::ImageOps::transparentImage(rect);
    const auto& kernels = engine_->kernels();

    // Every key comes from one encoding; a failure here changes nothing.
    const platform::ordered_json encoded = s.encode();
    const Key healKey = healKeyOf(encoded, degradation.cacheKey(), forMeasurement);

    if (!heal_ || heal_->key != healKey) {
        const bool worthHealing = s.heal.enabled && (analysis_.hasFaces() || analysis_.hasPerson ||
                                                     analysis_.skinFrame || !s.heal.spots.empty());
        HealResult r = worthHealing ? operations_.heal(*this, s.heal, healKey, !forMeasurement) : emptyHeal(healKey, clear);
        heal_ = std::move(r);
        stages_.clear();
    }

    const auto stageKeys = stageKeysOf(encoded);
    Key runningKey = healKey;
    std::vector<Image> results;
    for (std::size_t i = 0; i < stageKeys.size(); ++i) {
        runningKey += stageKeys[i];
        if (i < stages_.size() && stages_[i].key == runningKey) {
            results.push_back(stages_[i].delta.value_or(clear));
            continue;
        }
        stages_.resize(i);
        Image sum = heal_->delta;
        for (const Image& r : results) sum = ops_.add(sum, r);
        const Image input = ops_.applyOrEmpty(kernels.applyDelta, {analysis_.lab, sum}, rect);
        std::optional<Image> delta;
        switch (i) {
            case 0: delta = operations_.mattify(*this, input, s.mattify); break;
            case 1: delta = operations_.dodgeBurn(*this, input, s.dodgeBurn); break;
            case 2: delta = operations_.skinTone(*this, input, s.skinTone, s.heal.keepFreckles); break;
            case 3: delta = operations_.volume(*this, input, s.volume); break;
            default:
                delta = operations_.fabric(*this, input, s.fabric.enabled, s.fabric.amount, s.fabric.scale,
                                           s.fabric.protectPatterns);
                break;
        }
        if (delta) delta = engine_->materialize(*delta, PixelFormat::RGBA16F, false);
        stages_.push_back({runningKey, delta});
        results.push_back(delta.value_or(clear));
    }

    Image backdropMask = clear, backdropColor = clear;
    float backdropTau = 0.01f;
    if (s.backdrop.enabled) {
        const Key key = keys::backdropKey(s);
        if (!backdrop_ || backdrop_->key != key) backdrop_ = operations_.backdrop(*this, s.backdrop, key);
        backdropMask = backdrop_->mask;
        backdropColor = backdrop_->color;
        backdropTau = backdrop_->tau;
    }

    const Image eyes0 = ops_.channel(analysis_.eyes, 0);
    const Image packed = ops_.applyOrEmpty(
        kernels.pack4, {eyes0, ops_.channel(analysis_.eyes, 1), ops_.channel(analysis_.eyes, 2), ops_.channel(backdropMask, 0)},
        eyes0.extent());
    const Image regions = engine_->materialize(packed, PixelFormat::RGBA16F, false);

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

    std::optional<Image> powder;
    if (s.powder.enabled) powder = operations_.powder(*this, heal_->delta, healKey);

    Image skin = ops_.channel(analysis_.maps, 0);
    if (!s.heal.bodyToo && analysis_.hasFaces()) skin = ops_.multiply(skin, ops_.channel(analysis_.maps, 1));

    // Renders finish before they return here, so no wait for the device is left to make.
    WorkCorrections out;
    out.heal = heal_->delta;
    out.healMap = heal_->map;
    out.matte = results[0];
    out.dodgeBurn = results[1];
    out.skinTone = results[2];
    out.volume = results[3];
    out.fabric = results[4];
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
