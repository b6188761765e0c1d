#pragma once
// The canvas's zoom state as the editor's chrome shows it, and the zoom commands the chrome
// calls. The canvas widget owns the zoom; this only mirrors what the widget reports and forwards
// commands to it. Every command does nothing while no widget is registered. Main thread only.
#include <QObject>
#include <QPointer>

#include <utility>

#include "workspace/CanvasControllerView.h"

namespace zr::workspace {

class CanvasController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int zoomPercent READ zoomPercent NOTIFY zoomPercentChanged)
    Q_PROPERTY(bool isFit READ isFit NOTIFY isFitChanged)
    Q_PROPERTY(double splitFraction READ splitFraction WRITE setSplitFraction NOTIFY splitFractionChanged)

public:
    explicit CanvasController(QObject* parent = nullptr);

    // Device pixels per image pixel in percent, rounded; 100 is one image pixel on one screen
    // pixel.
    int zoomPercent() const { return zoomPercent_; }
    bool isFit() const { return isFit_; }
    // Where the before/after line stands, as a fraction of the view's width (the view's copy).
    double splitFraction() const { return splitFraction_; }
    void setSplitFraction(double fraction);

    // The registered view while it lives, else none.
    CanvasControllerView* view() const;
    // Registers the view (none unregisters); it is held weakly.
    void setView(CanvasControllerView* view);

    void fit();
    void actualSize();
    void zoomIn();
    void zoomOut();
    // `scale` device pixels per image pixel: 0.5, 2 and 4 for 50 %, 200 % and 400 %.
    void zoomTo(double scale);
    // Forwards a redraw to the view.
    void requestDraw();
    // Forwards a redraw of the overlays alone to the view.
    void requestOverlayDraw();

    // From the view: the zoom as drawn, `scale` device pixels per image pixel. A new rounded
    // pair is published by a queued call, never during the view's own update.
    void report(bool fit, double scale);

signals:
    void zoomPercentChanged();
    void isFitChanged();
    void splitFractionChanged();

private:
    QPointer<QObject> viewObject_;
    CanvasControllerView* view_ = nullptr;
    int zoomPercent_ = 0;
    bool isFit_ = true;
    double splitFraction_ = 0.5;
    std::pair<int, bool> reported_{0, true};
};

}  // namespace zr::workspace
