#pragma once
// The powder's card: the card frame with the powder's texts, one strength slider over the
// settings' powder record and its own switch, reset and highlight. Redraws only when the powder
// record, the highlight or the note changed.
#include <QWidget>

#include <optional>

#include "settings/DavurodSettings.h"
#include "ui/toolcolumn/SettingsBinding.h"
#include "ui/toolcolumn/ToolCardChrome.h"

namespace zr::workspace {
class EditorState;
}

namespace zr::ui::toolcolumn {

class PowderCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultAmount = 0.75;

    PowderCardView(workspace::EditorState& editor, QWidget* parent = nullptr);

    void setMaskActive(bool active);
    // Whether the card offers the highlight button (a click on it: maskToggleRequested).
    void setOffersMask(bool offers);
    void setNote(std::optional<QString> note);
    void refresh();

    ToolCardChrome* chrome() const { return chrome_; }

    // What the slider shows: the amount while enabled, else 0.
    static double strength(const settings::PowderSettings& powder);
    // The powder after a strength write; a value that is not finite changes nothing.
    static settings::PowderSettings withStrength(settings::PowderSettings powder, double value);
    static settings::PowderSettings toggled(settings::PowderSettings powder);
    static bool isOn(const settings::PowderSettings& powder);

    void toggle();
    void reset();

signals:
    // The highlight button asks to show or hide the powder's working area on the photograph.
    void maskToggleRequested();

private:
    ToolCardChrome::Inputs inputs();
    void write(const settings::PowderSettings& powder);

    workspace::EditorState& editor_;
    SettingsBinding settings_;
    settings::PowderSettings shown_;
    bool maskActive_ = false;
    bool offersMask_ = false;
    std::optional<QString> note_;
    ToolCardChrome* chrome_;
};

}  // namespace zr::ui::toolcolumn
