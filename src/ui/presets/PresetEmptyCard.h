#pragma once
// Stands in the place of the user's presets while there are none, and offers to save the
// current settings when a photograph is selected.
#include <QWidget>

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::presets {

class PresetEmptyCard : public QWidget {
    Q_OBJECT
public:
    explicit PresetEmptyCard(bool canSave, QWidget* parent = nullptr);
    void setCanSave(bool canSave);
    design::ZRButton* saveButton() const { return save_; }

signals:
    void saveRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    design::ZRButton* save_;
};

}  // namespace zr::ui::presets
