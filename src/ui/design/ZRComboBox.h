#pragma once
// A platform combo box that screen readers know by the label of its row: the label is its
// labelled-by relation and gives its name (Qt's own interface names a combo box by its current
// text on Linux). A QLabel given as the label becomes its buddy too.
#include <QComboBox>
#include <QPointer>

namespace zr::ui::design {

class ZRComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ZRComboBox(QWidget* parent = nullptr);

    void setLabel(QWidget* label);
    QWidget* label() const { return label_; }

private:
    QPointer<QWidget> label_;
};

}  // namespace zr::ui::design
