/*
 * Describes the processor as the render device and adds up the memory held by the image layer and
 * the aligned bitmaps.
 */
#include "engine/ComputeDevice.h"

#include <algorithm>

#include "engine/AlignedBitmap.h"
#include "platform/MachineFacts.h"
#include "platform/imaging/Context.h"

namespace zr::engine {

std::uint64_t ComputeDevice::currentAllocatedSize() {
    return static_cast<std::uint64_t>(imaging::bytesAllocated()) +
           static_cast<std::uint64_t>(AlignedBitmap::bytesHeld());
}

ComputeDevice ComputeDevice::systemDefault() {
    ComputeDevice device;
    device.name = platform::processorName();
    std::uint64_t memory = platform::physicalMemory();
    // A physical size of 0 counts as unknown and leaves the limit to decide alone.
    if (auto limit = platform::cgroupMemoryLimit()) memory = memory == 0 ? *limit : std::min(memory, *limit);
    // Dividing first avoids overflow; 16 GiB gives 12 GiB.
    device.recommendedMaxWorkingSetSize = memory / 4 * 3;
    return device;
}

}  // namespace zr::engine
