#pragma once
// Where results go: beside the originals, into a chosen folder (with the folder's name and
// "Выбрать…"), or over the originals (with the warning and what is kept). Beside the originals
// and into a folder also offer the name's suffix, saved on every edit, and skipping results
// that already exist.
#include <QString>

#include <optional>
#include <string>

#include "ui/design/ZRCard.h"
#include "ui/design/ZRElidedLabel.h"

class QLabel;
class QLineEdit;

namespace zr::batch {
class BatchController;
}
namespace zr::ui::design {
class ZRButton;
class ZRSwitch;
}  // namespace zr::ui::design
namespace zr::ui::presets {
class ZRChoiceRow;
}

namespace zr::ui::batch {

class BatchSymbolLabel;

class BatchDestinationCard : public design::ZRCard {
    Q_OBJECT
public:
    explicit BatchDestinationCard(zr::batch::BatchController& batch, QWidget* parent = nullptr);

    // The name a folder path shows: its last component, also for a path ending in a separator;
    // "Папка не выбрана" without a path.
    static QString folderName(const std::optional<std::string>& folderPath);

    presets::ZRChoiceRow* besideRow() const { return beside_; }
    presets::ZRChoiceRow* folderRow() const { return folder_; }
    presets::ZRChoiceRow* replaceRow() const { return replace_; }
    QLabel* folderLabel() const { return folderName_; }
    design::ZRButton* chooseButton() const { return choose_; }
    QLineEdit* suffixField() const { return suffix_; }
    design::ZRSwitch* skipSwitch() const { return skip_; }
    QWidget* keepRows() const { return keepRows_; }
    QWidget* replaceNotes() const { return replaceNotes_; }

private:
    void refresh();

    zr::batch::BatchController& batch_;
    presets::ZRChoiceRow* beside_;
    presets::ZRChoiceRow* folder_;
    presets::ZRChoiceRow* replace_;
    design::ZRElidedLabel* folderName_;
    design::ZRButton* choose_;
    QWidget* keepRows_;
    QLineEdit* suffix_;
    design::ZRSwitch* skip_;
    QWidget* replaceNotes_;
};

}  // namespace zr::ui::batch
