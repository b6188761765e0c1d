// The main of view test programs: one QApplication for the whole program, offscreen unless a
// display is asked for (gtest discovery runs each program at build time, with no display), the
// fonts fixed to DejaVu Sans so sizes do not follow the machine, the dark look, and every
// animation ending at once.
#include <QApplication>
#include <QFont>

#include <cstdlib>

#include <gtest/gtest.h>

#include "ui/design/Motion.h"
#include "ui/design/Theme.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    zr::ui::design::applyTheme(application);
    zr::ui::design::setAnimationFactor(0);
    return RUN_ALL_TESTS();
}
