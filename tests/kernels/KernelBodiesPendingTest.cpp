// The kernels of the engine's table that still have no body among the program's own. Each
// piece of work that writes bodies takes its names off these lists; the program's engine can
// be made once the core list is empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "kernels/KernelSignature.h"

namespace zr::kernels {
namespace {

const std::vector<std::string> kCoreWithoutBody = {};

const std::vector<std::string> kFeatureWithoutBody = {};

TEST(KernelBodiesPending, CoreAndFeatureKernelsStillWithoutABody) {
    std::vector<std::string> core, feature;
    auto collect = [&](const KernelSignature& row) {
        if (KernelRegistry::builtIn().find(row.name)) return;
        (row.feature.empty() ? core : feature).emplace_back(row.name);
    };
    for (const auto& row : KernelSignature::table()) collect(row);
    for (const auto& row : KernelSignature::lookTable()) collect(row);
    EXPECT_EQ(core, kCoreWithoutBody);
    EXPECT_EQ(feature, kFeatureWithoutBody);
}

}  // namespace
}  // namespace zr::kernels
