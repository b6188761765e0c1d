#pragma once
// The contract between the program and its "zr_" kernels, as a view of the registrations: the
// name, kind and argument codes of every kernel function the program uses, the engine field
// that holds it and the feature it belongs to, in the order the self-test tests them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::kernels {

struct KernelSignature {
    std::string_view name;        // "zr_" and lower-case words joined by "_"
    bool general = false;         // general (region-of-interest) kernel, else colour kernel
    std::string_view parameters;  // per argument: "i" image, "1" float, "2"/"3"/"4" vector
    std::string_view field;       // the engine's kernel field it fills; empty when none
    std::string_view feature;     // the switchable feature's raw value, "tolerated", or empty for core

    friend bool operator==(const KernelSignature&, const KernelSignature&) = default;

    // Every registered kernel but the look renderer's: the engine's fields and zr_dither.
    static const std::vector<KernelSignature>& table();
    // zr_look and zr_look_protect, made on demand by the look renderer.
    static const std::vector<KernelSignature>& lookTable();
    // The row of either table with that exact name.
    static std::optional<KernelSignature> find(std::string_view name);
};

// The engine field of a function: the name without "zr_", the words in lower camel case,
// except for the twelve short names (zr_band_sq → bandSquare, zr_gf_coef → guidedCoefficients, …).
std::string kernelFieldName(std::string_view function);

}  // namespace zr::kernels
