/*
 * Tests the registry by itself: what add() refuses, how make() matches names and kinds, and which
 * settings of an entry reach the finished kernel. Each test fills an empty registry of its own, so
 * the order of tests does not matter and the built-in kernels play no part. colour() supplies a
 * small valid Color entry, which tests use as it is or change in one respect to see it accepted or
 * refused.
 */
#include "kernels/KernelRegistry.h"

#include <gtest/gtest.h>

namespace zr::kernels {
namespace {

// The body copies a single image whatever the parameters say. That is enough, because the tests
// that pass longer parameter strings never apply the kernel. The last field, the body of a General
// kernel, stays empty.
KernelEntry colour(std::string name, std::string parameters = "i") {
    return {std::move(name),
            imaging::KernelKind::Color,
            std::move(parameters),
            [](const imaging::ColorRow& r) { imaging::forEachPixel<1>(r, [](imaging::float4 p) { return p; }); },
            {}};
}

TEST(KernelRegistryTest, MakesKernelsByExactNameAndKind) {
    KernelRegistry registry;
    registry.add(colour("zr_copy"));
    registry.add({"zr_spread", imaging::KernelKind::General, "i1", {}, [](const imaging::GeneralTile&) {}});
    auto k = registry.make("zr_copy", imaging::KernelKind::Color);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->name(), "zr_copy");
    EXPECT_EQ(k->parameters(), "i");
    // k still holds the first object, so its address cannot be reused and a different pointer
    // really means a new kernel.
    EXPECT_NE(k, registry.make("zr_copy", imaging::KernelKind::Color)) << "a new object each time";
    EXPECT_TRUE(std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        registry.make("zr_spread", imaging::KernelKind::General)));
    // The kind must match too: a known name requested as the other kind fails with the same error
    // as an unknown name.
    EXPECT_THROW(registry.make("zr_copy", imaging::KernelKind::General), KernelBuildError);
    EXPECT_THROW(registry.make("zr_Copy", imaging::KernelKind::Color), KernelBuildError);
    EXPECT_THROW(registry.make("zr_missing", imaging::KernelKind::Color), KernelBuildError);
}

TEST(KernelRegistryTest, RefusesMalformedEntries) {
    KernelRegistry registry;
    registry.add(colour("zr_pack4", "iiii"));
    // Each name breaks the pattern in one way: no prefix, nothing after the prefix, a capital, a
    // doubled underscore, a trailing underscore, a hyphen.
    const char* badNames[] = {"pack4", "zr_", "zr_Pack", "zr__pack", "zr_pack_", "zr_pack-4"};
    for (const char* name : badNames) EXPECT_THROW(registry.add(colour(name)), std::invalid_argument) << name;
    EXPECT_THROW(registry.add(colour("zr_odd", "i5")), std::invalid_argument);
    EXPECT_THROW(registry.add(colour("zr_pack4", "iiii")), std::invalid_argument) << "registered twice";
    // Both bodies are empty, so there would be nothing to run.
    EXPECT_THROW(registry.add({"zr_empty", imaging::KernelKind::Color, "i", {}, {}}), std::invalid_argument);
    KernelEntry readsTooMany = colour("zr_reads", "i1");
    // The second element falls on the parameter 1, a number, which has no channels to read.
    readsTooMany.reads = {imaging::channels::red, imaging::channels::red};
    EXPECT_THROW(registry.add(readsTooMany), std::invalid_argument) << "channels read of a float argument";
    // Refused entries leave no trace: only the first zr_pack4 remains.
    EXPECT_EQ(registry.size(), 1u);
}

TEST(KernelRegistryTest, GateTravelsWithTheKernel) {
    KernelRegistry registry;
    registry.add(colour("zr_copy"));
    // The gate is given to make(), not to the entry. When it returns false, apply() yields no
    // image instead of throwing.
    auto k = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        registry.make("zr_copy", imaging::KernelKind::Color, [](const imaging::Kernel&) { return false; }));
    const imaging::Image image = imaging::Image::constant(1, 1, 1, 1);
    EXPECT_FALSE(k->apply(imaging::Rect(0, 0, 1, 1), {image}).has_value());
}

TEST(KernelRegistryTest, ChannelsReadTravelWithTheKernel) {
    KernelRegistry registry;
    KernelEntry entry = colour("zr_pick", "iii");
    // Two elements for three images: the list may be shorter than the parameters.
    entry.reads = {imaging::channels::red | imaging::channels::alpha, imaging::channels::green};
    registry.add(entry);
    auto k = std::dynamic_pointer_cast<const imaging::ColorKernel>(registry.make("zr_pick", imaging::KernelKind::Color));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->reads(0), imaging::channels::red | imaging::channels::alpha);
    EXPECT_EQ(k->reads(1), imaging::channels::green);
    EXPECT_EQ(k->reads(2), imaging::channels::all) << "arguments not listed are read whole";
}

TEST(KernelRegistryTest, KeepsTheOrderAddedAndARegionRuleOnlyOnGeneralKernels) {
    KernelRegistry registry;
    // Deliberately not alphabetical, so a registry that sorted its names would fail the
    // comparison.
    for (const char* name : {"zr_b", "zr_a", "zr_c"}) registry.add(colour(name));
    std::vector<std::string> order;
    for (const KernelEntry* e : registry.entries()) order.push_back(e->name);
    EXPECT_EQ(order, (std::vector<std::string>{"zr_b", "zr_a", "zr_c"}));

    const imaging::RegionRule grownByOne = [](const std::vector<imaging::Argument>&) { return imaging::roiGrownBy(1); };
    KernelEntry ruled = colour("zr_ruled");
    ruled.region = grownByOne;
    // The entry is otherwise valid, so the region rule on a Color kernel is the sole reason for
    // the refusal.
    EXPECT_THROW(registry.add(ruled), std::invalid_argument);

    // The empty braces before the rule leave the list of channels read empty.
    registry.add(
        {"zr_spread", imaging::KernelKind::General, "i", {}, [](const imaging::GeneralTile&) {}, {}, grownByOne});
    auto made = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        registry.make("zr_spread", imaging::KernelKind::General));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->hasRegionRule()) << "the rule travels with the kernel";
}

}  // namespace
}  // namespace zr::kernels
