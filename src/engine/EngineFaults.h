#pragma once
// Faults a test can plant in an engine, so that the self-test, the route choice and the
// recovery ladder meet real failures: a kernel that does not build, a kernel whose apply
// yields nothing, a kernel that fails only on one render path, and renders that run out of
// memory. Thread-safe; the program never makes one.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "engine/routes/EngineRoute.h"

namespace zr::engine {

class EngineFaults {
public:
    // Making the kernel from its source fails (as a function missing from the library).
    void failBuild(std::string kernel);
    // Applying the kernel yields no image.
    void failApply(std::string kernel);
    // A render on `path` of an image that uses the kernel throws a transient renderFailed.
    void failOnPath(std::string kernel, RenderPath path);
    // Renders number `nth` … nth + count − 1, counted from this call (the next render is 1),
    // throw textureAllocation.
    void failRenders(int nth, int count = 1);
    // Takes every planted fault away and restarts the render count.
    void clear();

    bool buildFails(std::string_view kernel) const;
    bool applyFails(std::string_view kernel) const;
    // The kernels planted to fail on the path.
    std::set<std::string> kernelsFailingOn(RenderPath path) const;
    // Counts one render; true when it is one of the renders planted to fail.
    bool countRender();
    // Renders counted since the last failRenders or clear.
    std::int64_t rendersCounted() const;

private:
    mutable std::mutex lock_;
    std::set<std::string, std::less<>> build_;
    std::set<std::string, std::less<>> apply_;
    std::multimap<RenderPath, std::string> paths_;
    std::int64_t renders_ = 0;
    std::int64_t firstFailing_ = 0;
    std::int64_t lastFailing_ = -1;
};

}  // namespace zr::engine
