#pragma once
// The gallery's title and, below it, its explanation, which wraps and never truncates.
#include <QWidget>

class QLabel;

namespace zr::ui::presets {

class PresetGalleryHeader : public QWidget {
    Q_OBJECT
public:
    PresetGalleryHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;

private:
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace zr::ui::presets
