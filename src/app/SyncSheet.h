#pragma once
// The window-modal sheet that passes chosen parts of the selected photograph's settings to the
// other photographs of the shoot: any of the ten tools, the powder, the taste and the look, to all
// others or only to those without edits of their own. It starts from the choices last applied;
// closing it in any way clears the workspace's request.
#include <QDialog>

#include <array>
#include <map>

#include "app/SyncChoices.h"
#include "platform/UserDefaults.h"
#include "workspace/WorkspaceModel.h"

class QLabel;

namespace zr::ui::design {
class ZRButton;
class ZRSegmented;
class ZRSymbolButton;
}  // namespace zr::ui::design

namespace zr::app {

namespace detail {
class SyncCheckRow;
}

class SyncSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 580;

    SyncSheet(workspace::WorkspaceModel& workspace, workspace::SyncRequest request, platform::UserDefaults& defaults,
              bool looksEnabled, QWidget* parent = nullptr);
    ~SyncSheet() override;

    // Opens a sheet for the request over `window` (window-modal, not waiting); it deletes itself
    // when closed.
    static SyncSheet* present(workspace::WorkspaceModel& workspace, const workspace::SyncRequest& request,
                              platform::UserDefaults& defaults, bool looksEnabled, QWidget* window);

    const SyncChoices& choices() const { return choices_; }
    const workspace::SyncRequest& request() const { return request_; }
    int targetCount() const;
    bool canApply() const;
    // "всё по 100%", or the four strengths in percent.
    QString tasteNote() const;
    // Whether every tool of the group is chosen (and, for the skin group, the powder).
    bool isGroupOn(settings::ToolGroup group) const;

    // Stores the choices, passes the settings and closes.
    void apply();

    // For tests and screen readers: the parts by what they show.
    detail::SyncCheckRow* toolRow(settings::DavurodTool tool) const { return toolRows_.at(tool); }
    detail::SyncCheckRow* powderRow() const { return powderRow_; }
    detail::SyncCheckRow* tasteRow() const { return tasteRow_; }
    detail::SyncCheckRow* lookRow() const { return lookRow_; }
    QWidget* groupButton(settings::ToolGroup group) const { return groupButtons_[std::size_t(group)]; }
    ui::design::ZRSegmented* scopeControl() const { return scope_; }
    ui::design::ZRSymbolButton* applyButton() const { return apply_; }
    ui::design::ZRButton* cancelButton() const { return cancel_; }
    ui::design::ZRButton* selectAllButton() const { return selectAll_; }
    ui::design::ZRButton* clearAllButton() const { return clearAll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildGroup(settings::ToolGroup group);
    QWidget* divider();
    void toggleGroup(settings::ToolGroup group);
    void setAll(bool on);
    void refresh();

    workspace::WorkspaceModel& workspace_;
    const workspace::SyncRequest request_;
    platform::UserDefaults& defaults_;
    const bool looksEnabled_;
    SyncChoices choices_;
    bool refreshing_ = false;

    std::map<settings::DavurodTool, detail::SyncCheckRow*> toolRows_;
    detail::SyncCheckRow* powderRow_ = nullptr;
    detail::SyncCheckRow* tasteRow_ = nullptr;
    detail::SyncCheckRow* lookRow_ = nullptr;
    std::array<QWidget*, 3> groupButtons_{};
    ui::design::ZRSegmented* scope_ = nullptr;
    ui::design::ZRButton* selectAll_ = nullptr;
    ui::design::ZRButton* clearAll_ = nullptr;
    ui::design::ZRButton* cancel_ = nullptr;
    ui::design::ZRSymbolButton* apply_ = nullptr;
};

}  // namespace zr::app
