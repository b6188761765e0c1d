/*
 * Finishes a started render, keeping its error instead of throwing, and copies four-value vectors
 * into arrays.
 */
#include "engine/PixelRead.h"

#include "engine/EngineError.h"

namespace zr::engine {

void PendingRead::wait() noexcept {
    if (!task) return;
    try {
        task->wait();
    } catch (...) {
        failure = toEngineError(std::current_exception());
    }
    // Cleared after a failure too, so the destructor does not wait again.
    task.reset();
}

std::array<float, 4> simd4FromArray(const std::vector<float>& values) {
    if (values.size() != 4) return {0, 0, 0, 0};
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace zr::engine
