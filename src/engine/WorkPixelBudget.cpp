/*
 * Derives a pixel budget from memory sizes, with a floor of 1.2 million and a cap.
 */
#include "engine/WorkPixelBudget.h"

#include <algorithm>

namespace zr::engine {

WorkPixelBudget workPixelBudget(std::uint64_t physical, std::uint64_t workingSet, bool unifiedMemory) {
    double cap = 0;
    if (unifiedMemory) {
        cap = workingSet > 12'000'000'000ull ? 7'000'000 : 5'000'000;
    } else {
        cap = workingSet > 6'000'000'000ull ? 6'000'000 : 4'000'000;
    }
    double ws = static_cast<double>(std::max<std::uint64_t>(workingSet, 1));
    double phys = static_cast<double>(physical);
    // With physical 16e9 and workingSet 10e9, (5.5e9 - 2e9) / 1900 is about 1.84 million, which is
    // below ws / 700 and becomes the budget.
    double a = std::max(1'200'000.0, (std::min(phys, ws) * 0.55 - 2'000'000'000.0) / 1900.0);
    double b = std::max(1'200'000.0, std::min(ws / 700.0, a));
    return {std::min(b, cap), cap};
}

}  // namespace zr::engine
