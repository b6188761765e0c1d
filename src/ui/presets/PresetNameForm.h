#pragma once
// The form both preset name sheets show: a header with its symbol tile, the name field with its
// live warning, optionally the switch for new photographs, and Cancel beside the confirm button,
// which is the sheet's default button (Return in the field confirms through it, once, and not
// at all while it is disabled). The text is never rewritten while the person types.
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace zr::ui::design {
class ZRButton;
class ZRFade;
class ZRSwitch;
}  // namespace zr::ui::design

namespace zr::ui::presets {

class PresetNameForm : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString symbol;
        QString title;
        QString message;
        QString confirmTitle;
        bool newPhotosSwitch = false;
    };

    static constexpr int formWidth = 440;

    explicit PresetNameForm(const Setup& setup, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QWidget* fieldFrame() const { return frame_; }
    // None without the switch row.
    design::ZRSwitch* newPhotosSwitch() const { return switch_; }
    QWidget* switchRow() const { return switchRow_; }
    design::ZRButton* cancelButton() const { return cancel_; }
    design::ZRButton* confirmButton() const { return confirm_; }

    const std::optional<QString>& warning() const { return warning_; }
    // The warning's label beside the caption: it fades in and out with the warning.
    QWidget* warningLabel() const { return warningLabel_; }
    void setWarning(std::optional<QString> warning);
    void setCanConfirm(bool can);

    // Asks for the keyboard focus on the field on the next turn of the event loop.
    void focusField();

signals:
    void cancelRequested();
    void confirmRequested();
    void nameEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_;
    QWidget* tile_ = nullptr;
    QWidget* frame_;
    QWidget* warningLabel_;
    QLabel* warningText_;
    design::ZRFade* warningFade_ = nullptr;
    QWidget* switchRow_ = nullptr;
    design::ZRSwitch* switch_ = nullptr;
    design::ZRButton* cancel_;
    design::ZRButton* confirm_;
    std::optional<QString> warning_;
};

}  // namespace zr::ui::presets
