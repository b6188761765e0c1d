#pragma once
// The brush size slider: a platform slider over 0…steps whose spoken value is the size text
// ("28 px") rather than its step.
#include <QSlider>

#include <functional>

namespace zr::ui::editor::detail {

class SizeSlider : public QSlider {
    Q_OBJECT
public:
    explicit SizeSlider(std::function<QString()> spokenValue, QWidget* parent = nullptr);
    QString spokenValue() const { return spoken_ ? spoken_() : QString(); }

private:
    std::function<QString()> spoken_;
};

}  // namespace zr::ui::editor::detail
