#pragma once
// The background of a side panel: the sheet fill with a dark 1 pt line down its leading edge.
// Lay the panel's content out inside it.
#include <QWidget>

namespace zr::ui::design {

class ZRPanelBackground : public QWidget {
    Q_OBJECT
public:
    explicit ZRPanelBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zr::ui::design
