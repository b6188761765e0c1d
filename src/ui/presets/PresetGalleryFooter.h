#pragma once
// The gallery's footer: the legend of the star (in the apply mode) and the import button.
#include <QWidget>

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::presets {

class PresetGalleryFooter : public QWidget {
    Q_OBJECT
public:
    explicit PresetGalleryFooter(bool showsLegend, QWidget* parent = nullptr);
    design::ZRButton* importButton() const { return import_; }
    QWidget* legend() const { return legend_; }

signals:
    void importRequested();

private:
    QWidget* legend_;
    design::ZRButton* import_;
};

}  // namespace zr::ui::presets
