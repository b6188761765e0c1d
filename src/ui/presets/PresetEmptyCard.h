#pragma once
// Stands in the place of the user's presets while there are none, and offers to save the
// current settings when a photograph is selected.
#include <QWidget>

#include <functional>

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::presets {

class PresetEmptyCard : public QWidget {
    Q_OBJECT
public:
    PresetEmptyCard(bool canSave, std::function<void()> onSave, QWidget* parent = nullptr);
    void setCanSave(bool canSave);
    design::ZRButton* saveButton() const { return save_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    design::ZRButton* save_;
    std::function<void()> onSave_;
};

}  // namespace zr::ui::presets
