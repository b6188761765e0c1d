#pragma once
// The colour tokens of the one dark look. Greys are white levels (0 black … 1 white); every
// token is made once and shared.
#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QRectF>

#include <vector>

namespace zr::ui::design {

class ZRPalette {
public:
    // Surfaces and lines.
    static QColor base();
    static QColor panel();
    static QColor sheet();
    static QColor card();
    static QColor cardHover();
    static QColor raised();
    static QColor controlPressed();
    static QColor control();
    static QColor controlHover();
    static QColor progressTrack();
    static QColor switchTrack();
    static QColor hairline();
    static QColor border();
    static QColor fieldFill();
    static QColor fieldFillHover();
    static QColor highlight();
    static QColor shadow();
    static QColor scrim();
    static QColor knobTop();
    static QColor knobBottom();
    // The lit top of the quick desk's card, a step above card().
    static QColor cardLit();
    // Pure white and black, for tints and shades at an opacity worked out while painting
    // (withOpacity); a fixed one is a wash below.
    static QColor white();
    static QColor black();
    // The grey behind the photograph at the white level the person chose (clamped to 0…1).
    static QColor backdrop(double level);

    // Washes: black or white at a fixed opacity, named by what they do.
    // Plates drawn over the photograph and what sits on them, lightest plate first.
    static QColor photoPlate();    // stage labels, chips, the progress card
    static QColor hudPlate();      // the zoom capsule
    static QColor legendPlate();   // the decision legend
    static QColor brushPlate();    // the brush capsule and the size label
    static QColor tagPlate();      // a decision's tag
    static QColor photoText();     // text on those plates
    static QColor photoDivider();  // the line between two stage labels
    static QColor knobFace();      // the split line's knob
    // Shadows, lightest first (the strongest is shadow()).
    static QColor cardShadow();     // the look card
    static QColor softShadow();     // the preset picker card
    static QColor deskShadow();     // the quick controls' card
    static QColor floatShadow();    // capsules and the legend floating over the photograph
    static QColor thumbShadow();    // the small photographs of the resume card
    static QColor overlayShadow();  // the drop overlay's card
    // Veils, edges and faint fills.
    static QColor darkLine();     // dark separators between lists
    static QColor thumbEdge();    // the rim of the resume card's photographs
    static QColor overlayDim();   // the window dimmed under the drop overlay
    static QColor cellShade();    // the foot shade and badges of a photograph cell
    static QColor faintFill();    // a list row or empty card barely lifted
    static QColor sheenFoot();    // the sheen's lower end, for cards with a sheen of their own
    static QColor faintWell();    // the drop zone's capsule
    static QColor chipFill();     // a chip at rest
    static QColor chipFillLit();  // a chip hovered or open
    static QColor popoverEdge();  // a popover's outline
    static QColor checkRim();     // a check box's rim while ticked
    static QColor toggleOff();    // a state dot while off
    // Top to bottom over `rect`: the 1 pt border of cards, lighter at the top.
    static QLinearGradient sheen(const QRectF& rect);
    // Top to bottom over `rect`: backgrounds in the application shell.
    static QLinearGradient panelGradient(const QRectF& rect);

    // Text in four strengths.
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textTertiary();
    static QColor textDisabled();

    // Accent and status.
    static QColor accent();
    static QColor accentLight();
    static QColor accentInk();
    static const std::vector<QColor>& accentStops();
    // From the top-leading to the bottom-trailing corner of `rect`.
    static QLinearGradient accentGradient(const QRectF& rect);
    static QColor info();
    static QColor success();
    static QColor warning();
    static QColor danger();

    // Marks drawn over the photograph: the brush's circles and strokes, the heal decisions.
    static QColor brushProtect();
    static QColor brushErase();
    static QColor brushRemovalStroke();
    static QColor brushProtectionStroke();
    static QColor decisionHealed();
    static QColor decisionKept();
    static QColor decisionManual();
    static QColor decisionProtected();

    // Slider ramps, first to last drawn left to right.
    static const std::vector<QColor>& temperatureRamp();
    static const std::vector<QColor>& brightnessRamp();
    static const std::vector<QColor>& skinSaturationRamp();
    static const std::vector<QColor>& irisSaturationRamp();
};

// The backdrop greys behind the photograph (white levels), one per backdrop the person picks.
namespace backdropLevel {
inline constexpr double black = 0;
inline constexpr double dark = 0.11;
inline constexpr double medium = 0.22;
inline constexpr double light = 0.46;
// Before the person's choice is read.
inline constexpr double standard = dark;
}  // namespace backdropLevel

// A grey of white level `level` at `opacity`.
QColor whiteLevel(double level, double opacity = 1.0);
// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);
// The colour `t` (0…1) of the way from `from` to `to`, opacity included.
QColor blended(const QColor& from, const QColor& to, double t);
// Each channel moved by `amount` (−1…1), clamped: the look's "brightened by x".
QColor brightened(QColor color, double amount);
QGradientStops brightened(const QGradientStops& stops, double amount);

}  // namespace zr::ui::design
