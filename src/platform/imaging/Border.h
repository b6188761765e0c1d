#pragma once

// What a neighbourhood filter reads beyond its input's extent.
namespace zr::imaging {

enum class Border {
    transparent,  // zeros; the result's extent grows by the filter's reach
    replicate,    // the nearest edge pixel; the result keeps the input's extent
};

}  // namespace zr::imaging
