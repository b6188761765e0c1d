#pragma once
// The card over the stage while a photograph opens or its settings are chosen: a
// turning spinner and what is happening. Pointer events pass through.
#include <QWidget>

class QLabel;

namespace zr::ui::design {
class ZRSpinner;
}

namespace zr::ui::editor::detail {

class ProgressCard : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCard(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    design::ZRSpinner* spinner_;
    QLabel* text_;
};

}  // namespace zr::ui::editor::detail
