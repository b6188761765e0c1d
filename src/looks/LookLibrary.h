#pragma once
// Turns a photograph's look setting into a table ready to render, keeping the twelve most
// recently used looks. One library per process; safe from any thread.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "looks/ColorLUT.h"
#include "looks/LookStore.h"
#include "settings/look/LookSettings.h"

namespace zr::looks {

// What a retouch session resolves its look through.
class LookResolving {
public:
    virtual ~LookResolving() = default;
    virtual LookResolution resolve(const LookSettings& look) = 0;
};

class LookLibrary : public LookResolving {
public:
    static constexpr std::size_t cacheLimit = 12;

    // `resources` holds the built-in tables (Looks/…); `store` the user looks.
    LookLibrary(std::filesystem::path resources, std::shared_ptr<LookStore> store);

    // The program's resources and the user's look folder.
    static LookLibrary& shared();

    // Never fails: ready, or why the look cannot be had.
    LookResolution resolve(const LookSettings& look) override;
    // The user looks that are not hidden, in index order.
    std::vector<UserLook> userLooks();
    // Forgets every cached user look; the caller holds lock().
    void invalidateUserLooks();
    // Reads one look (sanitised setting) from its source, bypassing the cache.
    std::optional<ResolvedLook> loadLook(const LookSettings& look) const;

    std::mutex& lock() { return lock_; }
    const std::filesystem::path& resources() const { return resources_; }
    const std::shared_ptr<LookStore>& store() const { return store_; }
    // The ids in the cache, least recently used first (for tests and diagnostics).
    std::vector<std::string> cachedIDs();
    int revision();

private:
    // With lock_ held.
    std::optional<ResolvedLook> cachedLook(const std::string& id);
    void remember(const ResolvedLook& look);

    std::filesystem::path resources_;
    std::shared_ptr<LookStore> store_;
    std::mutex lock_;
    std::map<std::string, ResolvedLook> cache_;
    std::vector<std::string> order_;
    int counter_ = 0;
};

// The parameters of the look kernel.
struct LookUniforms {
    int size = 2;
    int transferCode = 0;
    bool monochrome = false;
    bool protects = false;
    bool filters = false;
    float workPerTarget = 1;
    std::array<std::array<float, 3>, 3> toSpace{};
    std::array<std::array<float, 3>, 3> fromSpace{};
    float strength = 0;
    float color = 1;
    float tone = 1;
    float protectWeight = 0;
    float cosTheta = 1;
    float sinTheta = 0;
    float chromaBound = 0;
    float neutralBound = 0;
    std::array<float, 3> filter{1, 1, 1};
    float frameDeep = 0;

    friend bool operator==(const LookUniforms&, const LookUniforms&) = default;
};

// The protection input of a render, as the uniforms see it.
struct ProtectionInput {
    bool mask = false;
    double scale = 1;  // mask pixels per target pixel
    double depth = 0;
};

// From the sanitised setting, the table, the resolved look's monochrome flag and the protection.
LookUniforms deriveLookUniforms(const LookSettings& look, const ColorLUT& table, bool monochrome,
                                const ProtectionInput& protection);

}  // namespace zr::looks
