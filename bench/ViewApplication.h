#pragma once
// The start of the views' benchmarks: offscreen unless a display is asked for (CI lists every
// benchmark without one), the dark look and the painting threads as the application sets them,
// and animations ending at once so every repaint measured is a whole one.
#include <QApplication>

#include <cstdlib>

#include "ui/design/Motion.h"
#include "ui/design/PaintThreads.h"
#include "ui/design/Theme.h"

namespace zr::bench {

class ViewApplication {
public:
    ViewApplication(int& argc, char** argv) : application_(offscreenUnlessSet(argc), argv) {
        ui::design::applyTheme(application_);
        ui::design::limitPaintingThreads();
        ui::design::setAnimationFactor(0);
    }

private:
    // Before the application exists: it picks its platform when made.
    static int& offscreenUnlessSet(int& argc) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return argc;
    }

    QApplication application_;
};

}  // namespace zr::bench
