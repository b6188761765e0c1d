/*
 * Builds kernel registries from the two signature tables, so the functions on offer follow the
 * tables in name, parameters and kind. For each row makeTestKernelSource skips a name left out,
 * takes the caller's entry where there is one, or else makes a double. builtInBodies gathers
 * copies of the real entries in the map form that the replace argument takes.
 */
#include "support/TestKernelSource.h"

#include "kernels/KernelSignature.h"

namespace zr::engine::test {
namespace {

using imaging::float4;

kernels::KernelEntry doubleFor(const kernels::KernelSignature& row) {
    kernels::KernelEntry entry{std::string(row.name),
                               row.general ? imaging::KernelKind::General : imaging::KernelKind::Color,
                               std::string(row.parameters),
                               {},
                               {}};
    // Checked by name ahead of the general case. A vector (0, 1, 0, 0) on the pixel (0.2, 0.5,
    // 0.7, 1) gives the dot product 0.5, so the result is (0.5, 0.5, 0.5, 1).
    if (row.name == "zr_channel") {
        entry.color = [](const imaging::ColorRow& r) {
            float4 pick = r.param(0);
            imaging::forEachPixel<1>(r, [pick](float4 p) {
                float v = imaging::dot4(p, pick);
                return float4{v, v, v, 1};
            });
        };
    } else if (row.general) {
        entry.general = [](const imaging::GeneralTile& tile) {
            imaging::forEachPixel(tile, [&tile](int x, int y) { return tile.input(0).at(x, y); });
        };
    } else {
        entry.color = [](const imaging::ColorRow& r) { imaging::forEachPixel<1>(r, [](float4 p) { return p; }); };
    }
    // A double reads by its kernel's own region rule, as the callers expect.
    if (const auto* real = kernels::KernelRegistry::builtIn().find(row.name)) entry.region = real->region;
    return entry;
}

}  // namespace

std::shared_ptr<kernels::KernelRegistry> makeTestKernelSource(const std::set<std::string>& leaveOut,
                                                              std::map<std::string, kernels::KernelEntry> replace) {
    auto registry = std::make_shared<kernels::KernelRegistry>();
    auto addRow = [&](const kernels::KernelSignature& row) {
        std::string name(row.name);
        // Leaving out wins over replacing when a name is in both.
        if (leaveOut.count(name) != 0) return;
        auto replaced = replace.find(name);
        // The entry is moved out of this call's own copy of the map. A replacement whose name is
        // in neither table is not added.
        registry->add(replaced != replace.end() ? std::move(replaced->second) : doubleFor(row));
    };
    for (const auto& row : kernels::KernelSignature::table()) addRow(row);
    for (const auto& row : kernels::KernelSignature::lookTable()) addRow(row);
    return registry;
}

std::map<std::string, kernels::KernelEntry> builtInBodies() {
    std::map<std::string, kernels::KernelEntry> bodies;
    auto take = [&](const kernels::KernelSignature& row) {
        // A row without a built-in entry is passed over, so makeTestKernelSource falls back to the
        // double for that name.
        if (const auto* entry = kernels::KernelRegistry::builtIn().find(row.name)) bodies.emplace(entry->name, *entry);
    };
    for (const auto& row : kernels::KernelSignature::table()) take(row);
    for (const auto& row : kernels::KernelSignature::lookTable()) take(row);
    return bodies;
}

}  // namespace zr::engine::test
