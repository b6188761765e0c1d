#pragma once
// Runs one of the program's colour kernels on single pixels, for the kernel families' tests.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"

namespace zr::kernels::test {

using Pixel = std::array<float, 4>;

// Each image argument is one pixel; the kernel's output pixel.
inline Pixel runOnePixel(std::string_view name, const std::vector<Pixel>& images,
                         const std::vector<imaging::Argument>& params) {
    auto kernel = std::dynamic_pointer_cast<const imaging::ColorKernel>(
        KernelRegistry::builtIn().make(name, imaging::KernelKind::Color));
    std::vector<imaging::Argument> arguments;
    for (const auto& p : images) arguments.emplace_back(imaging::Image::fromRGBAf({p.begin(), p.end()}, 1, 1));
    arguments.insert(arguments.end(), params.begin(), params.end());
    auto out = kernel->apply(imaging::Rect(0, 0, 1, 1), arguments);
    EXPECT_TRUE(out.has_value()) << name;
    Pixel result{};
    if (!out) return result;
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    context.render(*out, imaging::Rect(0, 0, 1, 1), imaging::PixelFormat::RGBAf, 16, result.data());
    return result;
}

}  // namespace zr::kernels::test
