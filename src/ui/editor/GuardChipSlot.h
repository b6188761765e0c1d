#pragma once
// The chip with the open photograph's analysis summary (its size and the faces found); nothing,
// and no room taken, while there is none. Clicks pass through it.
#include <QWidget>

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::editor {

namespace detail {
class SymbolLabel;
}

class GuardChipSlot : public QWidget {
    Q_OBJECT
public:
    explicit GuardChipSlot(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    QString text() const;
    // It gives way to the row's reserve down to nothing.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    workspace::WorkspaceModel& model_;
    detail::SymbolLabel* label_;
};

}  // namespace zr::ui::editor
