/*
 * Hands a kernel back unchanged if it exists and the engine's current route state allows its name,
 * and gives null otherwise; both kernel kinds share one check.
 */
#include "engine/routes/KernelAdmission.h"

#include "engine/DavurodEngine.h"

namespace zr::engine {
namespace {

bool admitted(std::string_view name, const DavurodEngine& engine) {
    // Degradation and self-test result are copied in a single call so that they belong together,
    // and the decision is then made on the copies, outside the callback.
    auto [degradation, selfTest] = engine.withRouteState([](DavurodEngine::RouteState& s) {
        return std::pair{s.degradation, s.selfTest};
    });
    return degradation.allowsKernel(name, selfTest);
}

}  // namespace

std::shared_ptr<const imaging::ColorKernel> admitColorKernel(std::shared_ptr<const imaging::ColorKernel> kernel,
                                                             std::string_view name, const DavurodEngine& engine) {
    if (!kernel || !admitted(name, engine)) return nullptr;
    return kernel;
}

std::shared_ptr<const imaging::GeneralKernel> admitKernel(std::shared_ptr<const imaging::GeneralKernel> kernel,
                                                          std::string_view name, const DavurodEngine& engine) {
    if (!kernel || !admitted(name, engine)) return nullptr;
    return kernel;
}

}  // namespace zr::engine
