#pragma once
// Builds a built-in look's table from its recipe. Deterministic: the build runs it to write the
// program's Looks/ folder, and the tests run it again to check what the build wrote.
#include <string>
#include <vector>

#include "looks/BuiltInLook.h"

namespace zr::looks {

// Entries per axis of the built-in tables.
inline constexpr int builtInTableSize = 33;

// The table (sRGB code values in and out, red fastest) that grades as the recipe says.
std::vector<float> generateLookTable(const LookRecipe& recipe, int size);

// The .cube text of a built-in look: its table titled with its English name.
std::string builtInLookCube(const BuiltInLook& look);

}  // namespace zr::looks
