#pragma once
// One row of the synchronisation sheet's checklist: a painted check box with the row's symbol,
// title and an optional note at the trailing end. A check box to screen readers.
#include <QCheckBox>
#include <QString>

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::app::detail {

class SyncCheckRow : public QCheckBox {
    Q_OBJECT
public:
    SyncCheckRow(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& note() const { return note_; }
    void setNote(const QString& note);
    bool isHovering() const { return hovering_; }
    // Whether the title shows whole (a little smaller when long); cut, it is the tooltip.
    bool showsWholeTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF titleRect() const;
    QFont shownTitleFont() const;
    void refreshToolTip();

    QString title_;
    QString symbol_;
    QString note_;
    bool hovering_ = false;
    ui::design::ZRMotion* check_;
};

}  // namespace zr::app::detail
