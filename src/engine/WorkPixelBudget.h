#pragma once
// How many pixels the photo analysis may work on, from the machine's memory.
#include <cstdint>

namespace zr::engine {

struct WorkPixelBudget {
    double budget = 0;  // pixels
    double cap = 0;     // pixels; the budget never exceeds it
    friend bool operator==(const WorkPixelBudget&, const WorkPixelBudget&) = default;
};

// physical and workingSet in bytes; pure, never fails.
WorkPixelBudget workPixelBudget(std::uint64_t physical, std::uint64_t workingSet, bool unifiedMemory);

}  // namespace zr::engine
