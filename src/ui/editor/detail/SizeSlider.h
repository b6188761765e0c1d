#pragma once
// The brush size slider: a platform slider over 0…steps that screen readers hear in the pixels
// it shows: the size text ("28 px") and the size as its number, not its step.
#include <QSlider>

#include <cmath>
#include <functional>

namespace zr::ui::editor::detail {

class SizeSlider : public QSlider {
    Q_OBJECT
public:
    struct Shown {
        std::function<QString()> text;
        std::function<double()> size;  // the size the text shows
        std::function<double(int step)> sizeAt;
        std::function<int(double size)> stepFor;
    };
    explicit SizeSlider(Shown shown, QWidget* parent = nullptr);
    QString spokenValue() const { return shown_.text ? shown_.text() : QString(); }
    double shownSize() const { return shown_.size ? std::round(shown_.size()) : shownSize(value()); }
    double shownSize(int step) const { return shown_.sizeAt ? shown_.sizeAt(step) : step; }
    int stepFor(double size) const { return shown_.stepFor ? shown_.stepFor(size) : int(size); }

private:
    Shown shown_;
};

}  // namespace zr::ui::editor::detail
