#pragma once
// The main window's top row: the mark and the application's name, the switch between the editor
// and the batch list, and the window's main actions (add photographs, the editor's four view
// toggles, save, feedback, settings). It shows the first of three layouts, each narrower than the
// last, that fits the width; its empty parts move the window.
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "workspace/WorkspaceModel.h"

class QLabel;

namespace zr::ui::design {
class ZRBrandMark;
class ZRIconButton;
class ZRSegmented;
class ZRSymbolButton;
class ZRToolGroup;
}  // namespace zr::ui::design

namespace zr::app {

class WindowDragArea;
class WindowMovement;

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 50;
    static constexpr int settingsSide = 26;

    // What the bar asks of the application beyond the workspace; the buttons' clicks go out as
    // its signals.
    struct Actions {
        // The host application's label of a photograph in one of its edit sessions.
        std::function<std::optional<std::string>(const std::filesystem::path&)> hostLabel;
        WindowMovement* window = nullptr;  // none: the desktop's own move
    };

    HeaderBar(workspace::WorkspaceModel& workspace, Actions actions, QWidget* parent = nullptr);
    ~HeaderBar() override;

    // 1: name and titled add button; 2: no name; 3: the add button's symbol alone.
    int variant() const { return variant_; }
    // The width each layout needs.
    int idealWidth(int variant) const;

    // The parts, for the shell and for tests.
    QLabel* nameLabel() const { return name_; }
    ui::design::ZRSegmented* modeSwitch() const { return mode_; }
    ui::design::ZRSymbolButton* addButton() const { return add_; }
    ui::design::ZRToolGroup* toggleGroup() const { return toggles_; }
    ui::design::ZRIconButton* toggle(int index) const { return toggleButtons_[std::size_t(index)]; }
    ui::design::ZRSymbolButton* saveButton() const { return save_; }
    ui::design::ZRIconButton* feedbackButton() const { return feedback_; }
    ui::design::ZRIconButton* settingsButton() const { return settings_; }
    WindowDragArea* dragArea() const { return drag_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The add button: the workspace's panel for photographs and folders.
    void addPhotosRequested();
    void feedbackRequested();
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void refreshSave();
    void chooseVariant();

    workspace::WorkspaceModel& workspace_;
    Actions actions_;
    int variant_ = 0;
    WindowDragArea* drag_ = nullptr;
    ui::design::ZRBrandMark* mark_ = nullptr;
    QLabel* name_ = nullptr;
    ui::design::ZRSegmented* mode_ = nullptr;
    QWidget* actionGroup_ = nullptr;
    ui::design::ZRSymbolButton* add_ = nullptr;
    ui::design::ZRToolGroup* toggles_ = nullptr;
    std::array<ui::design::ZRIconButton*, 4> toggleButtons_{};
    ui::design::ZRSymbolButton* save_ = nullptr;
    ui::design::ZRIconButton* feedback_ = nullptr;
    ui::design::ZRIconButton* settings_ = nullptr;
};

}  // namespace zr::app
