#pragma once
// Independent renders of the heal stage run at once: each alone leaves most workers idle
// between its small passes and read-backs.
#include <cstddef>

#include <tbb/parallel_for.h>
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

// Runs work(i) for every i below n at once, as atOnce does.
template <class Work>
void eachAtOnce(std::size_t n, const Work& work) {
    const platform::CarriedContext carried = platform::CarriedContext::capture();
    tbb::parallel_for(
        std::size_t(0), n,
        [&](std::size_t i) {
            const auto bound = carried.bind();
            work(i);
        },
        tbb::simple_partitioner());
}

}  // namespace zr::corrections::detail
