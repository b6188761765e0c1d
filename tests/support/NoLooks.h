#pragma once
// Looks that never resolve: a workspace on the real core without a look library.
#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"
#include "settings/look/LookSettings.h"

namespace zr::test {

class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

}  // namespace zr::test
