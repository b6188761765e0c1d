#pragma once
// The labels along the top of the stage, 14 pt below its edge: "original" or "before" at the
// leading end; "after" in the accent style, or the highlighted mask's name, at the trailing end.
// Pointer events pass through.
#include <QString>
#include <QWidget>

namespace zr::ui::editor::detail {

class StageLabels : public QWidget {
    Q_OBJECT
public:
    static constexpr int top = 14;
    static constexpr int side = 16;

    explicit StageLabels(QWidget* parent = nullptr);

    // Empty: no label.
    void setLabels(const QString& leading, const QString& after, const QString& mask);
    const QString& leading() const { return leading_; }
    const QString& after() const { return after_; }
    const QString& mask() const { return mask_; }
    // Where each label is drawn; empty when it is not.
    QRectF leadingRect() const;
    QRectF trailingRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF pillSize(const QString& text) const;
    QSizeF maskSize() const;

    QString leading_;
    QString after_;
    QString mask_;
};

}  // namespace zr::ui::editor::detail
