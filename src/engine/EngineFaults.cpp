/*
 * Stores planted faults and answers whether a build, an apply, a path or a render is to fail.
 * Planting and asking take the same mutex, so one call sees a consistent state, though another
 * thread may change it between two calls. The render window moves only through countRender, so its
 * numbering holds if that is called exactly once per render.
 */
#include "engine/EngineFaults.h"

namespace zr::engine {

void EngineFaults::failBuild(std::string kernel) {
    std::lock_guard guard(lock_);
    build_.insert(std::move(kernel));
}

void EngineFaults::failApply(std::string kernel) {
    std::lock_guard guard(lock_);
    apply_.insert(std::move(kernel));
}

void EngineFaults::failOnPath(std::string kernel, RenderPath path) {
    std::lock_guard guard(lock_);
    paths_.emplace(path, std::move(kernel));
}

void EngineFaults::failRenders(int nth, int count) {
    std::lock_guard guard(lock_);
    renders_ = 0;
    firstFailing_ = nth;
    // With nth 3 and count 2 the window is renders 3 to 4. Widening before the sum prevents int
    // overflow, and a count of 0 gives an empty window.
    lastFailing_ = static_cast<std::int64_t>(nth) + count - 1;
}

void EngineFaults::clear() {
    std::lock_guard guard(lock_);
    build_.clear();
    apply_.clear();
    paths_.clear();
    renders_ = 0;
    firstFailing_ = 0;
    // An end of -1 lies below any count, so no render fails.
    lastFailing_ = -1;
}

bool EngineFaults::buildFails(std::string_view kernel) const {
    std::lock_guard guard(lock_);
    return build_.find(kernel) != build_.end();
}

bool EngineFaults::applyFails(std::string_view kernel) const {
    std::lock_guard guard(lock_);
    return apply_.find(kernel) != apply_.end();
}

std::set<std::string> EngineFaults::kernelsFailingOn(RenderPath path) const {
    std::lock_guard guard(lock_);
    std::set<std::string> kernels;
    auto [begin, end] = paths_.equal_range(path);
    for (auto it = begin; it != end; ++it) kernels.insert(it->second);
    return kernels;
}

bool EngineFaults::countRender() {
    std::lock_guard guard(lock_);
    ++renders_;
    return renders_ >= firstFailing_ && renders_ <= lastFailing_;
}

std::int64_t EngineFaults::rendersCounted() const {
    std::lock_guard guard(lock_);
    return renders_;
}

}  // namespace zr::engine
