#pragma once
// The card of one retouching tool over the editor's settings: switches the tool with a click on
// its title, sets its strength, resets it, offers its highlight and opens its fine controls.
// It follows the editor and redraws only when its content changed.
#include <QWidget>

#include <optional>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/SettingsBinding.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolCardContent.h"

namespace zr::workspace {
class EditorState;
}

namespace zr::ui::toolcolumn {

class FineControlsPanel;

class ToolCardView : public QWidget {
    Q_OBJECT
public:
    // `expanded` is kept by the column, per tool.
    ToolCardView(settings::DavurodTool tool, workspace::EditorState& editor, FlagBinding expanded,
                 QWidget* parent = nullptr);

    void setMaskActive(bool active);
    // Whether the card offers the highlight button (a click on it: maskToggleRequested).
    void setOffersMask(bool offers);
    void setNote(std::optional<QString> note);
    // Shown under the slider while the tool is on (the heal card's brush controls).
    void setFooter(QWidget* footer);

    // Reads the settings and the column's state again; redraws only when the content changed.
    void refresh();

    settings::DavurodTool tool() const { return tool_; }
    const ToolCardContent& content() const { return content_; }
    ToolCardChrome* chrome() const { return chrome_; }
    FineControlsPanel* fineControls() const;

    // The card's operations, as its buttons run them.
    void toggle();
    void reset();

signals:
    // The highlight button asks to show or hide the tool's working area on the photograph.
    void maskToggleRequested();

private:
    ToolCardContent makeContent() const;
    void show(const ToolCardContent& content);
    ToolCardChrome::Inputs inputsFor(const ToolCardContent& content);

    settings::DavurodTool tool_;
    workspace::EditorState& editor_;
    SettingsBinding settings_;
    FlagBinding expanded_;
    bool maskActive_ = false;
    bool offersMask_ = false;
    std::optional<QString> note_;
    QWidget* footer_ = nullptr;
    ToolCardContent content_;
    ToolCardChrome* chrome_ = nullptr;
};

}  // namespace zr::ui::toolcolumn
