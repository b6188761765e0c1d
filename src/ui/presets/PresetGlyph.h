#pragma once
// The square tile that stands for a preset: its monogram when it has one, else its symbol, on
// an accent wash (greys when muted). Hidden from accessibility: its owner carries the label.
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace zr::ui::presets {

class PresetGlyph : public QWidget {
    Q_OBJECT
public:
    PresetGlyph(std::optional<QString> symbol, std::optional<QString> monogram, double size, bool muted,
                QWidget* parent = nullptr);

    void setContent(std::optional<QString> symbol, std::optional<QString> monogram, bool muted);
    const std::optional<QString>& symbol() const { return symbol_; }
    const std::optional<QString>& monogram() const { return monogram_; }
    bool isMuted() const { return muted_; }
    QSize sizeHint() const override;

    // The tile in `rect` (a square); rows of the gallery paint it without a widget.
    static void paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& symbol,
                      const std::optional<QString>& monogram, bool muted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> symbol_;
    std::optional<QString> monogram_;
    double size_;
    bool muted_;
};

}  // namespace zr::ui::presets
