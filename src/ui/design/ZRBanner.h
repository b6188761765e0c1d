#pragma once
// A strip across the window that invites or reports: a wash from the accent colour on the left
// to the info colour on the right, and, when it appears, a slide to its full height while it
// fades in (at once with animations off). What it holds is the subclass's.
#include <QWidget>

namespace zr::ui::design {

class ZRMotion;

class ZRBanner : public QWidget {
    Q_OBJECT
public:
    // The wash's opacity at each end.
    struct Wash {
        double accent;
        double info;
    };

protected:
    ZRBanner(int height, Wash wash, QWidget* parent);

    // Shows the strip, sliding and fading it in.
    void reveal();
    // Hides it at once, ending a slide under way.
    void conceal();

    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    Wash wash_;
    ZRMotion* slide_;
};

}  // namespace zr::ui::design
