#pragma once
// A keyboard command the canvas hands to the editor.
namespace zr::ui::canvas {

struct CanvasKey {
    enum class Kind {
        holdOriginal,    // `on`: show the unretouched photograph while the key is held
        brushSize,       // `size`: the new diameter in image pixels, already within 2…400
        previous,        // select the previous photograph
        next,            // select the next photograph
        toggleSplit,     // switch the before/after split
        toggleOriginal,  // switch showing the unretouched photograph
        toggleBrush,     // switch the brush (only with a photograph open)
        exitBrush,       // switch the brush off
    };

    Kind kind = Kind::previous;
    bool on = false;
    double size = 0;

    static CanvasKey holdOriginal(bool on) { return {Kind::holdOriginal, on, 0}; }
    static CanvasKey brushSize(double size) { return {Kind::brushSize, false, size}; }
    static CanvasKey of(Kind kind) { return {kind, false, 0}; }
    friend bool operator==(const CanvasKey&, const CanvasKey&) = default;
};

}  // namespace zr::ui::canvas
