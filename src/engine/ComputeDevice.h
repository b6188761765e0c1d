#pragma once
// The device the engine renders on: here the processor, with the machine's memory.
#include <cstdint>
#include <string>
#include <vector>

namespace zr::engine {

struct ComputeDevice {
    std::string name;                                // the processor's model name, "PC" when unknown
    bool hasUnifiedMemory = true;                    // one memory for CPU and "GPU"
    std::uint64_t recommendedMaxWorkingSetSize = 0;  // bytes
    std::vector<std::string> families;               // no GPU families here

    // Bytes the engine's image buffers hold right now.
    static std::uint64_t currentAllocatedSize();

    // This machine: 3/4 of the smaller of physical memory and the cgroup limit as working set.
    static ComputeDevice systemDefault();
};

}  // namespace zr::engine
