#pragma once
// The button that names the preset new photographs open with and opens the gallery in its
// new-photos mode: a full-width card (the inspector's welcome card) or a compact chip (the
// editor's empty screen). It follows the workspace's new-photo preset wherever that changes.
#include <QWidget>

class QAbstractButton;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class NewPhotoChip;
class PresetGalleryPresenter;
class PresetPickerCard;

class NewPhotoPresetChooser : public QWidget {
    Q_OBJECT
public:
    enum class Style { chip, card };

    NewPhotoPresetChooser(workspace::WorkspaceModel& model, Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    // The card or the chip: the button itself.
    QAbstractButton* button() const;
    PresetPickerCard* card() const { return card_; }
    NewPhotoChip* chip() const { return chip_; }
    PresetGalleryPresenter* gallery() const { return gallery_; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    workspace::WorkspaceModel& model_;
    Style style_;
    PresetPickerCard* card_ = nullptr;
    NewPhotoChip* chip_ = nullptr;
    PresetGalleryPresenter* gallery_ = nullptr;
};

}  // namespace zr::ui::presets
