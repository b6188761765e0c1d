#pragma once
// The compact capsule that names the preset for new photographs: the label of the new-photo
// preset chooser in chip style.
#include <QAbstractButton>

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::ui::presets {

class NewPhotoChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewPhotoChip(const QString& name = {}, QWidget* parent = nullptr);

    void setName(const QString& name);
    const QString& name() const { return name_; }
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int chipHeight = 28;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString label() const;
    void setHovering(bool hovering);
    QString name_;
    bool open_ = false;
    bool hovering_ = false;
    design::ZRMotion* hover_;
};

}  // namespace zr::ui::presets
