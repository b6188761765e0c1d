#pragma once
// The card that names a preset with its state: the label of the preset bar's button and of the
// new-photo preset chooser in card style. It paints what it is given and follows the pointer;
// clicking it is its presenter's business.
#include <QAbstractButton>

#include <optional>

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::ui::presets {

class PresetPickerCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString subtitle;
        std::optional<QString> symbol;
        std::optional<QString> monogram;
        bool muted = false;
        bool modified = false;  // the settings were changed after the preset was applied
        Qt::TextElideMode subtitleTruncation = Qt::ElideRight;
        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit PresetPickerCard(QWidget* parent = nullptr);
    explicit PresetPickerCard(Content content, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    // The popover the card opens is shown.
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    bool isHovering() const { return hovering_; }
    // The subtitle as drawn in the card's current width.
    QString shownSubtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int cardHeight = 50;
    static constexpr double glyphSize = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF textColumn() const;
    void setHovering(bool hovering);
    Content content_;
    bool open_ = false;
    bool hovering_ = false;
    design::ZRMotion* hover_;
    design::ZRMotion* openness_;
};

}  // namespace zr::ui::presets
