#pragma once
// A capsule that groups small tool buttons in a row.
#include <QWidget>

class QHBoxLayout;

namespace zr::ui::design {

class ZRToolGroup : public QWidget {
    Q_OBJECT
public:
    explicit ZRToolGroup(QWidget* parent = nullptr);

    // Appends `tool` to the row.
    void addTool(QWidget* tool);
    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
};

}  // namespace zr::ui::design
