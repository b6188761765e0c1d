/*
 * Answers whether translucency works by asking the X server who owns the compositing selection of
 * the default screen. The views reach it through current(), which prefers the object given to
 * setCurrent and otherwise uses one shared instance.
 */
#include "desktop/X11WindowCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zr::desktop {
namespace {

const WindowCompositing* chosen = nullptr;

// The screen number the display name gives (":0.1" is screen 1), 0 when it names none.
int defaultScreen() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    // The dot is looked for after the last colon, so dots in a host name do not count: "a.b:0.1"
    // gives 1.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

}  // namespace

bool X11WindowCompositing::blendsTranslucentWindows() const {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreen());
    // The argument 0 creates the atom if it does not exist yet, so an absent manager shows as the
    // owner XCB_NONE. The reply is malloc memory, hence FreeReply.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr));
    // A server that does not answer is taken as one without a compositor: opaque always looks right.
    if (!atom) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

const WindowCompositing& WindowCompositing::current() {
    static const X11WindowCompositing desktop;
    return chosen ? *chosen : desktop;
}

void WindowCompositing::setCurrent(const WindowCompositing* compositing) { chosen = compositing; }

}  // namespace zr::desktop
