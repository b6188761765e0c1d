#pragma once
// Holds one view against its own bottom edge, clipped: as the holder's height shrinks the view
// leaves through the top edge, and as it grows the view comes in from there. At rest the holder
// is exactly the view's size.
#include <QWidget>

namespace zr::ui::editor::detail {

class TopEdgeSlide : public QWidget {
    Q_OBJECT
public:
    TopEdgeSlide(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* content_;
};

}  // namespace zr::ui::editor::detail
