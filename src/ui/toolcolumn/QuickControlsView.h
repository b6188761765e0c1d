#pragma once
// The desk "Пульт": the master strength and one knob per tool group, scaling the whole retouch
// without touching any tool. Knobs of groups with nothing switched on are dimmed but still work.
// Redraws only when its panel value changed.
#include <QWidget>

#include <array>

#include "ui/design/PaintCache.h"
#include "ui/toolcolumn/FineControl.h"
#include "ui/toolcolumn/QuickControlsPanel.h"

class QGraphicsOpacityEffect;

namespace zr::workspace {
class EditorState;
}

namespace zr::ui::design {
class ZRIconButton;
class ZRSlider;
}  // namespace zr::ui::design

namespace zr::ui::toolcolumn {

class QuickControlsView : public QWidget {
    Q_OBJECT
public:
    enum Knob { master, skin, face, shape };

    explicit QuickControlsView(workspace::EditorState& editor, QWidget* parent = nullptr);

    void refresh();
    // Back to 100 % on all four knobs; nothing when they are there.
    void reset();

    const QuickControlsPanel& panel() const { return panel_; }
    design::ZRSlider* knob(Knob knob) const { return knobs_[knob]; }
    design::ZRIconButton* resetButton() const { return reset_; }
    bool isDimmed(Knob knob) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();
    design::ZRSlider* makeKnob(Knob knob, const QString& help);
    QString helpOf(Knob knob) const;
    static NumberField field(Knob knob);

    workspace::EditorState& editor_;
    QuickControlsPanel panel_;
    std::array<design::ZRSlider*, 4> knobs_{};
    std::array<QString, 4> titles_;
    std::array<QString, 4> helps_;
    design::ZRIconButton* reset_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn
