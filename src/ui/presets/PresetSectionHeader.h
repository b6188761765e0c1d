#pragma once
// A list section's title and, when there is at least one, its count.
#include <QWidget>

#include <optional>

class QLabel;

namespace zr::ui::design {
class ZREyebrow;
}

namespace zr::ui::presets {

class PresetSectionHeader : public QWidget {
    Q_OBJECT
public:
    PresetSectionHeader(const QString& title, std::optional<int> count, QWidget* parent = nullptr);
    void setCount(std::optional<int> count);
    QString title() const;
    // The count as shown; empty when none is shown (none, or below 1).
    QString countText() const;

private:
    design::ZREyebrow* eyebrow_;
    QLabel* count_;
};

}  // namespace zr::ui::presets
