#pragma once
// What screen readers learn of the canvas beyond its name: the decision map's markers shown, as
// buttons in reading order named by what was decided, the walked one focused while the canvas
// has the keyboard; pressing one reverses its decision.
#include <cstddef>

namespace zr::ui::canvas {

class CanvasView;

// Installs the canvas's interfaces; before the first canvas exists.
void installCanvasAccessibility();
// Focus moved to the marker at `index` of the reading order (`moved`), or its name changed (its
// decision was reversed), which is spoken as a notice too.
void tellWalkedDecision(CanvasView& view, std::size_t index, bool moved);

}  // namespace zr::ui::canvas
