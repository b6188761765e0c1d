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
    // Pure white and black, for tints and shades at an opacity (withOpacity).
    static QColor white();
    static QColor black();
    // The grey behind the photograph at the white level the person chose (clamped to 0…1).
    static QColor backdrop(double level);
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
