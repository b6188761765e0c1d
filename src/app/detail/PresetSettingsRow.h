#pragma once
// One user preset on the preset page: glyph, name and detail line, the star when it is the
// preset for new photos, and the actions both behind the "…" button and on a right click.
#include <QWidget>

#include "settings/DavurodPreset.h"

class QMenu;
class QToolButton;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::app::detail {

class PresetSettingsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;

    PresetSettingsRow(workspace::WorkspaceModel& workspace, settings::DavurodPreset preset, QWidget* parent = nullptr);

    const settings::DavurodPreset& preset() const { return preset_; }
    bool showsStar() const;
    QToolButton* menuButton() const { return menuButton_; }
    // The menu the "…" button opens.
    QMenu* buttonMenu() const { return buttonMenu_; }
    // The menu of the last right click; null before one.
    QMenu* contextMenu() const { return contextMenu_; }
    // Fills `menu` with the preset's actions as they stand now.
    void fillMenu(QMenu& menu);

signals:
    void renameRequested(const settings::DavurodPreset& preset);
    void deleteRequested(const settings::DavurodPreset& preset);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    workspace::WorkspaceModel& workspace_;
    settings::DavurodPreset preset_;
    QWidget* star_;
    QToolButton* menuButton_;
    QMenu* buttonMenu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
};

}  // namespace zr::app::detail
