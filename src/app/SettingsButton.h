#pragma once
// The header's settings button: the gear in a 26-point square that lights up under the pointer.
#include <QAbstractButton>

namespace zr::app {

class SettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 26;

    explicit SettingsButton(QWidget* parent = nullptr);

    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
};

}  // namespace zr::app
