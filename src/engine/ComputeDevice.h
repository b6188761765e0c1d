#pragma once
// The device the engine renders on: here the processor, with the machine's memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zr::engine {

struct ComputeDevice {
    std::string name;                                 // the processor's model name, "PC" when unknown
    bool hasUnifiedMemory = true;                     // one memory for CPU and "GPU"
    std::uint64_t recommendedMaxWorkingSetSize = 0;  // bytes
    std::vector<std::string> families;                // no GPU families here

    // Bytes the engine's image buffers hold right now.
    static std::uint64_t currentAllocatedSize();

    // This machine: 3/4 of the smaller of physical memory and the cgroup limit as working set.
    static ComputeDevice systemDefault();
};

// The machine's physical memory in bytes, read once per process.
std::uint64_t physicalMemory();

// The "model name" of /proc/cpuinfo's text; nothing when it has none.
std::optional<std::string> cpuModelName(const std::string& cpuinfo);

// The tightest memory limit of this process's cgroup and its ancestors (v2 memory.max, v1
// memory.limit_in_bytes); nothing when unlimited or unknown. The paths are parameters so
// tests can point them at a made-up tree.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& procSelfCgroup = "/proc/self/cgroup",
                                               const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup");

// The running kernel's release (uname -r).
std::string kernelRelease();

}  // namespace zr::engine
