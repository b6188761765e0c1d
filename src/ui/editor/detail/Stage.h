#pragma once
// The editor's stage: a plain area in the backdrop's grey whose layers its owner places on
// every resize.
#include <QWidget>

#include <functional>

#include "ui/design/ZRPalette.h"

namespace zr::ui::editor::detail {

class Stage : public QWidget {
    Q_OBJECT
public:
    explicit Stage(QWidget* parent = nullptr);

    double gray() const { return gray_; }
    void setGray(double gray);
    void setOnResize(std::function<void()> layOut) { layOut_ = std::move(layOut); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double gray_ = design::backdropLevel::standard;
    std::function<void()> layOut_;
};

}  // namespace zr::ui::editor::detail
