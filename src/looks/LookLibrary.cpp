/*
 * Resolves a look setting to a table through a small cache and derives the numbers the look kernel
 * takes. resolve sanitises the setting, tries the cache under lock_, reads the table with the lock
 * released, then takes the lock again to remember it. cache_ maps ids to looks and order_ lists
 * the same ids by last use, so the two must change together. deriveLookUniforms works from its
 * arguments alone and touches none of that state.
 */
#include "looks/LookLibrary.h"

#include <algorithm>

#include "looks/BuiltInLook.h"
#include "looks/LookCubeReader.h"
#include "platform/Paths.h"

namespace zr::looks {

LookLibrary::LookLibrary(std::filesystem::path resources, std::shared_ptr<LookStore> store)
    : resources_(std::move(resources)), store_(std::move(store)) {}

LookLibrary& LookLibrary::shared() {
    // Allocated once and not deleted, so the library stays usable while other statics are
    // destroyed at exit.
    static LookLibrary* library =
        new LookLibrary(platform::resourceDirectory(), std::make_shared<LookStore>(LookStore::defaultDirectory()));
    return *library;
}

LookResolution LookLibrary::resolve(const LookSettings& look) {
    const LookSettings clean = look.sanitize();
    if (clean.id.empty()) return LookResolution::none();
    {
        std::lock_guard guard(lock_);
        if (auto hit = cachedLook(clean.id)) return LookResolution::ready(std::move(*hit));
    }
    // Reading a table is slow, so lock_ is not held here. Two threads that miss on the same id may
    // both load it; the later remember then replaces the earlier value.
    if (auto loaded = loadLook(clean)) {
        std::lock_guard guard(lock_);
        remember(*loaded);
        return LookResolution::ready(std::move(*loaded));
    }
    return unresolvedLookResolution(clean);
}

std::optional<ResolvedLook> LookLibrary::cachedLook(const std::string& id) {
    auto found = cache_.find(id);
    if (found == cache_.end()) return std::nullopt;
    // A hit moves the id to the back, which keeps the front the next one to be evicted.
    std::erase(order_, id);
    order_.push_back(id);
    return found->second;
}

void LookLibrary::remember(const ResolvedLook& look) {
    // An id already cached keeps its single place in order_ and only its value is replaced. With
    // twelve looks held, a new thirteenth pushes out the front one.
    if (cache_.count(look.id) == 0) order_.push_back(look.id);
    cache_[look.id] = look;
    while (order_.size() > cacheLimit) {
        cache_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

void LookLibrary::invalidateUserLooks() {
    // The revision rises even when no user look was cached.
    ++counter_;
    std::erase_if(cache_, [](const auto& entry) { return entry.first.rfind("user.", 0) == 0; });
    // Must follow the erase above: it drops exactly the ids that cache_ no longer holds.
    std::erase_if(order_, [this](const std::string& id) { return cache_.count(id) == 0; });
}

std::vector<UserLook> LookLibrary::userLooks() {
    std::lock_guard guard(store_->lock());
    auto entries = store_->loadIndex();
    std::erase_if(entries, [](const UserLook& entry) { return entry.hidden; });
    return entries;
}

std::optional<ResolvedLook> LookLibrary::loadLook(const LookSettings& look) const {
    if (auto builtIn = BuiltInLook::find(look.id)) {
        const auto file = BuiltInLook::resourceURL(*builtIn, resources_);
        if (!file) return std::nullopt;
        try {
            LookCube cube = readLookCube(*file);
            const bool neutral = isNeutralTable(cube.values);
            auto table = ColorLUT::make(cube.size, LUTSpace::sRGB, std::move(cube.values), neutral);
            if (!table) return std::nullopt;
            // A mono mix in the recipe makes the look monochrome even when the table itself does
            // not report it.
            const bool monochrome = builtIn->recipe.monoMix.has_value() || table->monochrome();
            return ResolvedLook{look.id, BuiltInLook::displayName(*builtIn), std::move(table), monochrome};
        } catch (const LookCubeError&) {
            return std::nullopt;
        }
    }
    if (look.id.rfind("user.", 0) == 0) {
        auto loaded = store_->loadTable(look.id);
        if (!loaded) return std::nullopt;
        // The index entry's name wins over the name carried in the setting, which serves when the
        // table has no entry.
        std::string name = loaded->second ? loaded->second->name : (look.name.empty() ? "LUT" : look.name);
        const bool monochrome = loaded->first->monochrome();
        return ResolvedLook{look.id, std::move(name), std::move(loaded->first), monochrome};
    }
    return std::nullopt;
}

std::vector<std::string> LookLibrary::cachedIDs() {
    std::lock_guard guard(lock_);
    return order_;
}

int LookLibrary::revision() {
    std::lock_guard guard(lock_);
    return counter_;
}

LookUniforms deriveLookUniforms(const LookSettings& look, const ColorLUT& table, bool monochrome,
                                const ProtectionInput& protection) {
    LookUniforms u;
    u.size = std::clamp(table.size(), 2, 65);
    u.transferCode = transferCode(table.space());
    u.monochrome = monochrome;
    const bool mask = protection.mask && !monochrome;

    const double p = look.protect;
    // A smoothstep that brings protection in gradually over 0 to 0.15: protect 0.075 gives b = 0.5
    // and weight 0.5, and from 0.15 up the weight is 1.
    float b = std::isfinite(p) ? std::clamp(float(std::min(p, 1.0)) / 0.15f, 0.0f, 1.0f) : 0.0f;
    u.protectWeight = b * b * (3 - 2 * b);
    u.protects = mask && u.protectWeight > 0;
    u.filters = monochrome && std::fabs(look.skinFilter) >= 0.005;

    double scale = mask ? protection.scale : 1.0;
    if (!std::isfinite(scale))
        scale = 1;
    else if (scale <= 0.000001)
        scale = 0.000001;
    else
        scale = std::min(scale, 1'000'000.0);
    u.workPerTarget = float(scale);

    // Rounding residue (the sRGB matrix is the identity up to 1e-16) is dropped, so the kernel
    // sees an exact identity where there is one.
    auto settled = [](double v) { return float(std::fabs(v - std::round(v)) < 1e-9 ? std::round(v) : v); };
    const color::Matrix3 to = fromLinearSRGBMatrix(table.space());
    const color::Matrix3 from = to.inverted();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            u.toSpace[r][c] = settled(to.m[r][c]);
            u.fromSpace[r][c] = settled(from.m[r][c]);
        }
    }

    // Linear up to 1, then flattening: 1.5 gives 1 + 0.5 - 0.0875 = 1.4125, and 2 gives 1.65,
    // which meets the constant used beyond it without a jump.
    const double a = look.amount;
    double strength = 0;
    if (a <= 0)
        strength = 0;
    else if (a <= 1)
        strength = a;
    else if (a <= 2)
        strength = 1 + (a - 1) - 0.35 * (a - 1) * (a - 1);
    else
        strength = 1.65;
    u.strength = float(strength);
    u.color = float(look.color);
    u.tone = float(look.tone);

    // More protection narrows the angle and both bounds, quickly at first because of the cube.
    // Protect 0 gives 40 degrees and a chroma bound of 1; 0.5 gives q3 = 0.125, about 6.3 degrees
    // and 0.16; 1 gives 1.5 degrees and 0.04.
    const double q = p <= 0 ? 1.0 : std::clamp(1 - p, 0.0, 1.0);
    const double q3 = q * q * q;
    const double theta = (1.5 + 38.5 * q3) * 3.14159265358979323846 / 180;
    u.cosTheta = float(std::cos(theta));
    u.sinTheta = float(std::sin(theta));
    u.chromaBound = float(0.04 + 0.96 * q3);
    u.neutralBound = float(0.006 + 0.07 * q3);

    if (u.filters) {
        const double f = std::isfinite(look.skinFilter) ? std::clamp(look.skinFilter, -1.0, 1.0) : 0.0;
        const double r = 1 + 0.6 * f, g = 1 - 0.15 * f, bl = 1 - 0.45 * f;
        // Dividing by the luma of the three weights keeps the brightness of a neutral grey: at f =
        // 1 the weights 1.6, 0.85 and 0.55 have luma 0.988 and become about 1.62, 0.86 and 0.56.
        const double e = std::max(0.000001, 0.2126 * r + 0.7152 * g + 0.0722 * bl);
        u.filter = {float(r / e), float(g / e), float(bl / e)};
    }
    const double d = protection.depth;
    u.frameDeep = mask && std::isfinite(d) ? float(std::clamp(d, 0.0, 1.0)) : 0.0f;
    return u;
}

}  // namespace zr::looks
