#pragma once
// A look the benchmarks render through: a 17-point warm table, made once, so a preview or a
// render pays the look pass as it would with a chosen look.
#include <algorithm>
#include <vector>

#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"

namespace zr::bench {

class WarmLook final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        static const auto table = [] {
            const int n = 17;
            std::vector<float> values;
            for (int b = 0; b < n; ++b)
                for (int g = 0; g < n; ++g)
                    for (int r = 0; r < n; ++r) {
                        const float x = r / float(n - 1), y = g / float(n - 1), z = b / float(n - 1);
                        values.insert(values.end(), {std::min(1.0f, x * 1.04f + 0.01f), y, z * 0.94f});
                    }
            return looks::ColorLUT::make(n, looks::LUTSpace::sRGB, std::move(values), false);
        }();
        return looks::LookResolution::ready({look.id, "Warm", table, false});
    }
};

}  // namespace zr::bench
