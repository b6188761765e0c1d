#pragma once
// Independent renders of the heal stage run at once: each alone leaves most workers idle
// between its small passes and read-backs.
#include <tbb/parallel_invoke.h>

#include "platform/CarriedContext.h"

namespace zr::corrections::detail {

// Runs every callable at once and returns when all are done; each runs with the calling
// thread's carried state (the record of failed kernels), wherever it runs. The first failure
// is rethrown once all have ended.
template <class... Work>
void atOnce(Work&&... work) {
    static_assert(sizeof...(Work) >= 2, "one piece of work runs as it is");
    const platform::CarriedContext carried = platform::CarriedContext::capture();
    tbb::parallel_invoke([&] {
        const auto bound = carried.bind();
        work();
    }...);
}

}  // namespace zr::corrections::detail
