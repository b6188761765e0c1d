#pragma once
// The interaction state a surface reports to the control drawn under it.
#include <optional>

namespace zr::ui::design {

struct ZRSurfaceState {
    bool hovering = false;      // the pointer is over the enabled surface
    std::optional<int> active;  // the thumb held by the pointer
    bool focused = false;       // keyboard focus reached or used by the keyboard

    bool isRest() const { return !hovering && !active && !focused; }
    bool isLive() const { return active.has_value(); }
    friend bool operator==(const ZRSurfaceState&, const ZRSurfaceState&) = default;
};

}  // namespace zr::ui::design
