#pragma once
// One segment of a ZRChoice: its label on a rounded fill that shows whether it is selected.
// Checked means selected; only the owning choice changes that, a click merely reports itself.
#include <QAbstractButton>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRMotion;

class ZRChoiceSegment : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZRChoiceSegment(const QString& text, QWidget* parent = nullptr);

    // Shows the segment selected or not; `animated` eases the fill in over 0.15 s.
    void setSelected(bool selected, bool animated);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;

    ZRMotion* selection_;
    PaintCache look_;
};

}  // namespace zr::ui::design
