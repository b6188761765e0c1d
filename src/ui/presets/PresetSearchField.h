#pragma once
// The gallery's search: a magnifying glass, a borderless one-line field and, while it holds
// text, a button that empties it. The field has no Return action of its own: the gallery's
// key monitor sees Return first.
#include <QWidget>

class QLineEdit;

namespace zr::ui::presets {

class PresetSearchField : public QWidget {
    Q_OBJECT
public:
    explicit PresetSearchField(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return field_; }
    QWidget* clearButton() const { return clear_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_;
    QWidget* clear_;
};

}  // namespace zr::ui::presets
