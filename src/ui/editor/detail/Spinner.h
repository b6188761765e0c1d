#pragma once
// An indeterminate progress indicator as a widget: the painted arc, turning while shown.
#include <QColor>
#include <QWidget>

namespace zr::ui::photo {
class ActivitySpinner;
}

namespace zr::ui::editor::detail {

class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(const QColor& color, int side, QWidget* parent = nullptr);
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    photo::ActivitySpinner* spinner_;
};

}  // namespace zr::ui::editor::detail
