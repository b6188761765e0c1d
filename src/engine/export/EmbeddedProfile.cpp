/*
 * Reopens a colour profile from memory and serialises it again, giving an empty result if any step
 * fails.
 */
#include "engine/export/EmbeddedProfile.h"

#include <memory>

#include <lcms2.h>

#include "engine/EngineLog.h"

namespace zr::engine {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

}  // namespace

std::vector<std::uint8_t> embeddableProfile(const std::vector<std::uint8_t>& icc) {
    if (icc.empty()) return {};
    std::unique_ptr<void, ProfileCloser> profile(
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    cmsUInt32Number size = 0;
    // The ID is computed before saving so that the written header carries it. The first save has
    // no buffer and only reports the size needed for the second.
    if (profile && cmsMD5computeID(profile.get()) && cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 0) {
        std::vector<std::uint8_t> rebuilt(size);
        if (cmsSaveProfileToMem(profile.get(), rebuilt.data(), &size)) {
            rebuilt.resize(size);
            return rebuilt;
        }
    }
    logLine("export profile not embedded: LittleCMS cannot rewrite it");
    return {};
}

}  // namespace zr::engine
