#pragma once
// The engine of fixture tests: the program's kernel bodies where they exist and test doubles
// for the rest, on a pinned machine (memory and working set fixed), so that every machine
// analyses a fixture at the same working size.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/ComputeDevice.h"
#include "engine/DavurodEngine.h"
#include "support/TestKernelSource.h"

namespace zr::engine::test {

// 16 GiB of memory, 12 GiB of working set, unified: a work-pixel budget of about 2.67 million.
inline constexpr std::uint64_t kPinnedPhysicalMemory = 16ull << 30;
inline constexpr std::uint64_t kPinnedWorkingSet = 12ull << 30;

// 24 GiB of memory, 18 GiB of working set (what a 24 GiB machine gives itself): a work-pixel budget
// of about 4.5 million, enough to work a 2048-pixel square portrait at its full size.
inline constexpr std::uint64_t kRoomyPhysicalMemory = 24ull << 30;
inline constexpr std::uint64_t kRoomyWorkingSet = 18ull << 30;

inline EngineOptions pinnedEngineOptions(std::shared_ptr<EngineFaults> faults = nullptr,
                                         std::uint64_t physicalMemory = kPinnedPhysicalMemory,
                                         std::uint64_t workingSet = kPinnedWorkingSet) {
    EngineOptions options;
    options.faults = std::move(faults);
    ComputeDevice device;
    device.name = "test";
    device.hasUnifiedMemory = true;
    device.recommendedMaxWorkingSetSize = workingSet;
    options.device = device;
    options.physicalMemory = physicalMemory;
    return options;
}

// leaveOut and replace as makeTestKernelSource; the program's bodies fill every other row.
inline std::shared_ptr<DavurodEngine> makeFixtureEngine(const std::set<std::string>& leaveOut = {},
                                                        std::map<std::string, kernels::KernelEntry> replace = {},
                                                        std::shared_ptr<EngineFaults> faults = nullptr) {
    auto bodies = builtInBodies();
    for (auto& [name, entry] : replace) bodies.insert_or_assign(name, std::move(entry));
    return std::make_shared<DavurodEngine>(makeTestKernelSource(leaveOut, std::move(bodies)),
                                           pinnedEngineOptions(std::move(faults)));
}

// The fixture engine on the roomy machine above.
inline std::shared_ptr<DavurodEngine> makeRoomyFixtureEngine() {
    return std::make_shared<DavurodEngine>(makeTestKernelSource({}, builtInBodies()),
                                           pinnedEngineOptions(nullptr, kRoomyPhysicalMemory, kRoomyWorkingSet));
}

}  // namespace zr::engine::test
