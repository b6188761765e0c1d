#pragma once
// Port: whether the window system blends a translucent window over what lies below it. Without a
// compositing manager on X11 the transparent parts of such a window come out black, so a window
// that wants soft edges and a shadow draws itself opaque there instead.
namespace zr::desktop {

class WindowCompositing {
public:
    virtual ~WindowCompositing() = default;
    virtual bool blendsTranslucentWindows() const = 0;

    // The one the views ask: the desktop's own unless a test set another.
    static const WindowCompositing& current();
    // Null goes back to the desktop's own. The caller keeps `compositing` alive while it is set.
    static void setCurrent(const WindowCompositing* compositing);
};

}  // namespace zr::desktop
