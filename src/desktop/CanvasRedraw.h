#pragma once
// Port: asks the canvas to draw again with what the workspace now holds.
namespace zr::desktop {

class CanvasRedraw {
public:
    virtual ~CanvasRedraw() = default;
    virtual void requestRedraw() = 0;
};

}  // namespace zr::desktop
