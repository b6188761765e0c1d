#pragma once
// The canvas as its controller sees it: the widget owns the zoom and registers itself through
// this interface; the controller holds it weakly, through the object it names.
class QObject;

namespace zr::workspace {

class CanvasControllerView {
public:
    virtual ~CanvasControllerView() = default;
    // The object whose lifetime is the view's.
    virtual QObject* viewObject() = 0;
    // Enters fit mode with the image centred, reports the zoom and redraws.
    virtual void fitImage() = 0;
    // Zooms to `pointsPerPixel` view points per image pixel about the view's centre.
    virtual void zoomAboutCentre(double pointsPerPixel) = 0;
    // View points per image pixel as drawn now.
    virtual double effectiveZoom() const = 0;
    // Device pixels per view point.
    virtual double backingScale() const = 0;
    // Draws again with what the workspace now holds, soon for certain.
    virtual void requestDraw() = 0;
    // Draws again when only what lies over the picture changed (the decision map or the brush
    // switched): the picture itself is not rendered again.
    virtual void requestOverlayDraw() { requestDraw(); }
};

}  // namespace zr::workspace
