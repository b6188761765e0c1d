#pragma once
// The gallery's footer: the legend of the star (in the apply mode) and the import button.
#include <QWidget>

#include <functional>

namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::presets {

class PresetGalleryFooter : public QWidget {
    Q_OBJECT
public:
    PresetGalleryFooter(bool showsLegend, std::function<void()> onImport, QWidget* parent = nullptr);
    design::ZRButton* importButton() const { return import_; }
    QWidget* legend() const { return legend_; }

private:
    QWidget* legend_;
    design::ZRButton* import_;
    std::function<void()> onImport_;
};

}  // namespace zr::ui::presets
