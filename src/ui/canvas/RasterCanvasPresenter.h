#pragma once
// Puts canvas frames on screen with QPainter on the widget: opaque tiles land as plain copies,
// and a large stand-in is scaled in bands on all cores into a picture of its own, then blitted.
#include <QImage>
#include <QPainter>

#include <optional>

#include "ui/canvas/CanvasPresenter.h"

namespace zr::ui::canvas {

class RasterCanvasPresenter final : public CanvasPresenter {
public:
    void beginFrame(QWidget& widget, QSize drawable, qreal ratio, const Surround& surround) override;
    void fill(const QRectF& rect, const QColor& color) override;
    void fillSurround(const QRect& rect) override;
    void drawLayer(const LayerDraw& layer) override;
    QPainter& overlayPainter() override;
    void endFrame() override;

private:
    void drawStandIn(const StandIn& standIn);
    static void fillSurroundOn(QPainter& painter, const Surround& surround, const QRect& rect);
    static void drawTile(QPainter& painter, const Surround& surround, const TileDraw& draw);

    std::optional<QPainter> painter_;
    Surround surround_;
    bool inDevicePixels_ = false;
    // Where a large stand-in is composed before it is blitted (device pixels), kept between
    // frames.
    QImage standIn_;
};

}  // namespace zr::ui::canvas
