#pragma once
// The desktop's compositing: on X11, whether a client owns the compositing manager's selection
// `_NET_WM_CM_S<screen>`; other window systems (Wayland, offscreen) always blend.
#include "desktop/WindowCompositing.h"

namespace zr::desktop {

class X11WindowCompositing final : public WindowCompositing {
public:
    bool blendsTranslucentWindows() const override;
};

}  // namespace zr::desktop
