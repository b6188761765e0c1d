#pragma once
// The row under the Auto button: a check mark, or a spinner while the editor is busy (the two
// cross-fade), the status line, and undo and redo.
#include <QWidget>

class QLabel;

namespace zr::ui::design {
class ZRIconButton;
}

namespace zr::ui::toolcolumn {

class ToolColumnStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit ToolColumnStatusRow(QWidget* parent = nullptr);

    void setStatus(const QString& text, bool busy);
    QString statusText() const;
    bool isBusy() const { return busy_; }
    QWidget* busyMark() const { return mark_; }
    design::ZRIconButton* undoButton() const { return undo_; }
    design::ZRIconButton* redoButton() const { return redo_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void describe();

    QWidget* mark_;
    QLabel* text_;
    design::ZRIconButton* undo_;
    design::ZRIconButton* redo_;
    bool busy_ = false;
};

}  // namespace zr::ui::toolcolumn
