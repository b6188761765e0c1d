#pragma once
// A one-line label that shortens its text to the width it is given, with an ellipsis where the
// mode puts it, and then shows the whole text as its tooltip; screen readers hear the whole text.
// It asks for its text's width but makes do with none.
#include <QLabel>

namespace zr::ui::design {

class ZRElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZRElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight,
                           QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    bool isElided() const { return text() != full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_;
};

}  // namespace zr::ui::design
