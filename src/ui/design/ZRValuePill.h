#pragma once
// The rounded box beside a slider's title that shows its value and, on a click, becomes a
// field for typing an exact number. It does not read numbers: it signals the typed text to its
// owner when typing ends (Return or leaving the field commits, Escape discards), then gives
// keyboard focus back to where it was.
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace zr::ui::design {

class ZRMotion;

class ZRValuePill : public QWidget {
    Q_OBJECT
public:
    explicit ZRValuePill(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool isLive() const { return live_; }
    void setLive(bool live);
    bool isModified() const { return modified_; }
    void setModified(bool modified);
    bool isLarge() const { return large_; }
    void setLarge(bool large);

    bool isEditing() const { return editing_; }
    bool isHovering() const { return hovering_; }
    // How far the live and hover colours have eased in, 0…1 (0.12 s, easing out).
    double liveLevel() const;
    double hoverLevel() const;
    QLineEdit* field() const { return field_; }
    // Starts typing, as a click does.
    void beginTyping();

    // The text a display text starts the field with: only digits, signs and separators.
    static QString startingDraft(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Typing ended with the text kept (Return or leaving the field).
    void committed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void endTyping(bool commit);
    void setHovering(bool hovering);

    QString text_;
    double textWidth_ = 0;  // of `text_` in the pill's font
    bool live_ = false;
    bool modified_ = false;
    bool large_ = false;
    bool hovering_ = false;
    bool editing_ = false;
    QLineEdit* field_;
    ZRMotion* liveEase_;
    ZRMotion* hoverEase_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace zr::ui::design
