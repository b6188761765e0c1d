#include <gtest/gtest.h>

#include "desktop/DesktopServicesOpener.h"

namespace zr::desktop {
namespace {

// The command line and the tests run without a GUI application: nothing may be handed to the
// desktop then, and nothing may crash.
TEST(DesktopServicesOpener, OpensNothingWithoutAGuiApplication) {
    DesktopServicesOpener opener;
    EXPECT_FALSE(opener.open(QUrl("https://zorvika.example/")));
    EXPECT_FALSE(opener.open(QUrl::fromLocalFile("/tmp/zorvika-davurod-1.deb")));
}

}  // namespace
}  // namespace zr::desktop
