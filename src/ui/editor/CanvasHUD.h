#pragma once
// The zoom bar in the canvas's bottom-trailing corner: zoom out, the zoom menu with the current
// percentage (or "fit"), zoom in, and one button that fits or shows 100 %. Every command goes to
// the canvas controller, which does nothing while no canvas is registered.
#include <QWidget>

class QMenu;
class QToolButton;

namespace zr::workspace {
class CanvasController;
}
namespace zr::ui::design {
class ZRIconButton;
}

namespace zr::ui::editor {

class CanvasHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr int shadowRoom = 14;

    explicit CanvasHUD(workspace::CanvasController& canvas, QWidget* parent = nullptr);

    design::ZRIconButton* zoomOutButton() const { return out_; }
    design::ZRIconButton* zoomInButton() const { return in_; }
    design::ZRIconButton* fitButton() const { return fit_; }
    QToolButton* zoomMenuButton() const { return menuButton_; }
    QMenu* zoomMenu() const { return menu_; }
    QRectF capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void fillMenu();

    workspace::CanvasController& canvas_;
    design::ZRIconButton* out_;
    QToolButton* menuButton_;
    QMenu* menu_;
    design::ZRIconButton* in_;
    QWidget* separator_;
    design::ZRIconButton* fit_;
};

}  // namespace zr::ui::editor
