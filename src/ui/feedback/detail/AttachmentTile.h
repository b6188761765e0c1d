#pragma once
// One attachment on the sheet: its picture cropped to a 64-point square, or the "doc" symbol when
// it is not a readable image, with a remove button at the top-right corner.
#include <QImage>
#include <QWidget>

namespace zr::ui::design {
class ZRPlainButton;
}

namespace zr::ui::feedback::detail {

class AttachmentTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 64;

    // `picture` is the decoded image, null for anything else.
    AttachmentTile(const QString& name, QImage picture, QWidget* parent = nullptr);
    bool showsPicture() const { return !picture_.isNull(); }
    design::ZRPlainButton* removeButton() const { return remove_; }
    QSize sizeHint() const override { return {side, side}; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    design::ZRPlainButton* remove_;
};

}  // namespace zr::ui::feedback::detail
