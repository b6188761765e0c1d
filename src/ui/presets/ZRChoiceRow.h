#pragma once
// One row of a single-choice list: a ring, a title, an optional wrapping detail and, under the
// selected row only, an extra view of the owner's. The row does not know its siblings: the owner
// decides which row is selected and changes that when a row reports `activated`. Clicks on the
// main row (its empty part included) activate it; clicks inside the extra view do not. A disabled
// row ignores clicks and draws its main row at 45 % opacity, keeping a selected row's fill.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace zr::ui::presets {

class ZRChoiceRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double ringSide = 15;
    static constexpr double accessoryIndent = 25;
    static constexpr double disabledOpacity = 0.45;

    ZRChoiceRow(const QString& title, const std::optional<QString>& detail, QColor tint, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    std::optional<QString> detail() const;
    void setDetail(const std::optional<QString>& detail);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QColor tint() const { return tint_; }
    // The owner's extra view, shown under the title while the row is selected; the row takes it.
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return accessory_; }
    bool isHovering() const { return hovering_; }

    // The main row: the ring and the texts with the empty space right of them.
    QRect mainRowRect() const;
    // Where the ring is drawn.
    QRectF ringRect() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void setHovering(bool hovering);

    QColor tint_;
    bool selected_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
    QWidget* mainRow_;
    QLabel* title_;
    QLabel* detail_;
    QWidget* accessoryBox_;
    QPointer<QWidget> accessory_;
};

}  // namespace zr::ui::presets
