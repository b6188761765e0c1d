/*
 * Chooses the instruction set level for vector code: the processor's own level, found once,
 * lowered by an optional process-wide cap. Names convert both ways through one table of strings.
 */
#include "platform/imaging/SimdLevel.h"

#include <algorithm>
#include <atomic>

namespace zr::imaging {
namespace {

// -1: no cap.
std::atomic<int> capValue{-1};

}  // namespace

SimdLevel detectedSimdLevel() {
    static const SimdLevel detected = [] {
        __builtin_cpu_init();
        const bool avx2 =
            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
        // Builds on avx2, so a level implies the features of those below it.
        const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
        return avx512 ? SimdLevel::avx512 : avx2 ? SimdLevel::avx2 : SimdLevel::plain;
    }();
    return detected;
}

SimdLevel simdLevel() {
    const int cap = capValue.load(std::memory_order_relaxed);
    const SimdLevel detected = detectedSimdLevel();
    // Taking the minimum means a cap cannot raise the level above what was detected. It relies on
    // the enumerators being ordered from weakest to strongest.
    return cap < 0 ? detected : std::min(detected, static_cast<SimdLevel>(cap));
}

std::optional<SimdLevel> capSimdLevel(std::optional<SimdLevel> cap) {
    // The exchange returns the old cap in one atomic step; passing that result back later restores
    // it, nullopt included.
    const int previous = capValue.exchange(cap ? static_cast<int>(*cap) : -1);
    if (previous < 0) return std::nullopt;
    return static_cast<SimdLevel>(previous);
}

const char* simdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::plain:
            return "plain";
        case SimdLevel::avx2:
            return "avx2";
        case SimdLevel::avx512:
            return "avx512";
    }
    return "plain";
}

std::optional<SimdLevel> simdLevelNamed(std::string_view name) {
    for (SimdLevel level : {SimdLevel::plain, SimdLevel::avx2, SimdLevel::avx512}) {
        // Names must match exactly, including case.
        if (name == simdLevelName(level)) return level;
    }
    return std::nullopt;
}

}  // namespace zr::imaging
