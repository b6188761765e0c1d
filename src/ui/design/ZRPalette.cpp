/*
 * Turns fixed numbers into the colours, gradients and ramps that widgets paint with. Most tokens
 * go through whiteLevel, as opaque greys or as black and white washes; the coloured ones go
 * through rgb. Single colours and gradients are built on each call, while the colour lists are
 * built on first use and returned by reference to the same vector.
 */
#include "ui/design/ZRPalette.h"

#include <algorithm>

namespace zr::ui::design {
namespace {

QColor rgb(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

// Spreads the colours evenly from 0 to 1, so three land at 0, 0.5 and 1. A single colour sits at 0
// instead of dividing by zero, and an empty list gives no stops.
QGradientStops stopsOf(const std::vector<QColor>& colors) {
    QGradientStops stops;
    const auto last = double(colors.size() - 1);
    for (std::size_t i = 0; i < colors.size(); ++i) stops.append({last > 0 ? double(i) / last : 0.0, colors[i]});
    return stops;
}

// The gradient runs in the coordinates of `rect`, so callers pass the rectangle they are about to
// paint, not just its size.
QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

}  // namespace

// Nothing is clamped here: callers keep both values within 0…1, and backdrop() clamps the level it
// is given.
QColor whiteLevel(double level, double opacity) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}

// The opacity multiplies what the colour already has: border() at 0.11, passed with 0.5, comes out
// at 0.055. On an opaque colour it simply becomes the alpha.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor blended(const QColor& from, const QColor& to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    // Going from 0.2 to 0.6 at t = 0.25 gives 0.3. Channels are mixed without weighting by alpha,
    // so transparent white to opaque black at 0.5 gives a mid grey at half opacity.
    const auto at = [k](float a, float b) { return float(a + (b - a) * k); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

QColor brightened(QColor color, double amount) {
    // The amount is added, not scaled, and each channel stops on its own. The accent (0.20, 0.84,
    // 0.86) moved by 0.2 becomes (0.40, 1, 1), so large steps also shift the hue. Alpha stays put,
    // so a white wash cannot get any stronger this way.
    const auto moved = [amount](float channel) { return float(std::clamp(double(channel) + amount, 0.0, 1.0)); };
    return QColor::fromRgbF(moved(color.redF()), moved(color.greenF()), moved(color.blueF()), color.alphaF());
}

QGradientStops brightened(const QGradientStops& stops, double amount) {
    // Works on a copy and changes only the colours; the stops keep their positions.
    QGradientStops moved = stops;
    for (auto& stop : moved) stop.second = brightened(stop.second, amount);
    return moved;
}

QColor ZRPalette::base() { return whiteLevel(0.086); }
QColor ZRPalette::panel() { return whiteLevel(0.112); }
QColor ZRPalette::sheet() { return whiteLevel(0.124); }
QColor ZRPalette::card() { return whiteLevel(0.148); }
QColor ZRPalette::cardHover() { return whiteLevel(0.166); }
QColor ZRPalette::raised() { return whiteLevel(0.165); }
QColor ZRPalette::controlPressed() { return whiteLevel(0.18); }
QColor ZRPalette::control() { return whiteLevel(0.205); }
QColor ZRPalette::controlHover() { return whiteLevel(0.245); }
QColor ZRPalette::progressTrack() { return whiteLevel(0.255); }
QColor ZRPalette::switchTrack() { return whiteLevel(0.255); }
// The white washes lighten whatever lies beneath: at 0.06 over base() the result is about 0.141,
// and over control() about 0.253. A line therefore stays lighter than its surface, which one
// opaque grey could not ensure.
QColor ZRPalette::hairline() { return whiteLevel(1, 0.06); }
QColor ZRPalette::border() { return whiteLevel(1, 0.11); }
QColor ZRPalette::fieldFill() { return whiteLevel(1, 0.055); }
QColor ZRPalette::fieldFillHover() { return whiteLevel(1, 0.10); }
QColor ZRPalette::highlight() { return whiteLevel(1, 0.3); }
QColor ZRPalette::shadow() { return whiteLevel(0, 0.45); }
QColor ZRPalette::scrim() { return whiteLevel(0, 0.2); }
QColor ZRPalette::knobTop() { return whiteLevel(0.995); }
QColor ZRPalette::knobBottom() { return whiteLevel(0.79); }
QColor ZRPalette::cardLit() { return whiteLevel(0.168); }
QColor ZRPalette::white() { return whiteLevel(1); }
QColor ZRPalette::black() { return whiteLevel(0); }
// An out-of-range level is pulled to the nearest end, so 1.3 gives white.
QColor ZRPalette::backdrop(double level) { return whiteLevel(std::clamp(level, 0.0, 1.0)); }

// A black wash keeps 1 minus its opacity of what is beneath. A white spot in the photograph drops
// to 0.4 under this plate and to 0.22 under tagPlate(), which bounds how bright the ground behind
// the text can be.
QColor ZRPalette::photoPlate() { return whiteLevel(0, 0.6); }
QColor ZRPalette::hudPlate() { return whiteLevel(0, 0.62); }
QColor ZRPalette::legendPlate() { return whiteLevel(0, 0.66); }
QColor ZRPalette::brushPlate() { return whiteLevel(0, 0.72); }
QColor ZRPalette::tagPlate() { return whiteLevel(0, 0.78); }
// Unlike textPrimary(), an opaque grey of the same number, this lets a little of the plate show
// through.
QColor ZRPalette::photoText() { return whiteLevel(1, 0.925); }
QColor ZRPalette::photoDivider() { return whiteLevel(1, 0.2); }
QColor ZRPalette::knobFace() { return whiteLevel(1, 0.95); }
QColor ZRPalette::cardShadow() { return whiteLevel(0, 0.18); }
QColor ZRPalette::softShadow() { return whiteLevel(0, 0.22); }
QColor ZRPalette::deskShadow() { return whiteLevel(0, 0.3); }
QColor ZRPalette::floatShadow() { return whiteLevel(0, 0.35); }
QColor ZRPalette::thumbShadow() { return whiteLevel(0, 0.4); }
QColor ZRPalette::overlayShadow() { return whiteLevel(0, 0.5); }
QColor ZRPalette::darkLine() { return whiteLevel(0, 0.3); }
QColor ZRPalette::thumbEdge() { return whiteLevel(0, 0.5); }
QColor ZRPalette::overlayDim() { return whiteLevel(0, 0.42); }
QColor ZRPalette::cellShade() { return whiteLevel(0, 0.7); }
QColor ZRPalette::faintFill() { return whiteLevel(1, 0.03); }
// Also the lower end of sheen(), so a change here moves that gradient too.
QColor ZRPalette::sheenFoot() { return whiteLevel(1, 0.035); }
QColor ZRPalette::faintWell() { return whiteLevel(1, 0.045); }
QColor ZRPalette::chipFill() { return whiteLevel(1, 0.05); }
QColor ZRPalette::chipFillLit() { return whiteLevel(1, 0.085); }
QColor ZRPalette::popoverEdge() { return whiteLevel(1, 0.08); }
QColor ZRPalette::checkRim() { return whiteLevel(1, 0.25); }
QColor ZRPalette::toggleOff() { return whiteLevel(1, 0.32); }

QLinearGradient ZRPalette::sheen(const QRectF& rect) { return vertical(rect, whiteLevel(1, 0.10), sheenFoot()); }
QLinearGradient ZRPalette::panelGradient(const QRectF& rect) {
    // Both ends are opaque, and panel() at 0.112 lies between them.
    return vertical(rect, whiteLevel(0.128), whiteLevel(0.106));
}

QColor ZRPalette::textPrimary() { return whiteLevel(0.925); }
QColor ZRPalette::textSecondary() { return whiteLevel(0.64); }
QColor ZRPalette::textTertiary() { return whiteLevel(0.45); }
QColor ZRPalette::textDisabled() { return whiteLevel(0.33); }

QColor ZRPalette::accent() { return rgb(0.20, 0.84, 0.86); }
QColor ZRPalette::accentLight() { return rgb(0.52, 0.96, 0.93); }
QColor ZRPalette::accentInk() { return rgb(0.02, 0.09, 0.12); }
const std::vector<QColor>& ZRPalette::accentStops() {
    // These are separate values, not derived from accent(), so changing the accent leaves the
    // gradient as it is. The last one equals info().
    static const std::vector<QColor> stops{rgb(0.38, 0.96, 0.85), rgb(0.17, 0.80, 0.90), rgb(0.26, 0.56, 1.0)};
    return stops;
}
QLinearGradient ZRPalette::accentGradient(const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    // The three stops land at 0, 0.5 and 1 along the diagonal.
    gradient.setStops(stopsOf(accentStops()));
    return gradient;
}
QColor ZRPalette::info() { return rgb(0.26, 0.56, 1.0); }
QColor ZRPalette::success() { return rgb(0.33, 0.85, 0.55); }
QColor ZRPalette::warning() { return rgb(0.98, 0.74, 0.32); }
QColor ZRPalette::danger() { return rgb(1.0, 0.42, 0.42); }

QColor ZRPalette::brushProtect() { return rgb(0.35, 0.65, 1.0); }
QColor ZRPalette::brushErase() { return rgb(1.0, 0.38, 0.32); }
QColor ZRPalette::brushRemovalStroke() { return withOpacity(rgb(0.45, 0.95, 0.90), 0.85); }
QColor ZRPalette::brushProtectionStroke() { return withOpacity(rgb(1.0, 0.45, 0.40), 0.9); }
QColor ZRPalette::decisionHealed() { return rgb(1.0, 0.47, 0.42); }
QColor ZRPalette::decisionKept() { return rgb(0.36, 0.90, 0.52); }
QColor ZRPalette::decisionManual() { return rgb(1.0, 0.63, 0.20); }
QColor ZRPalette::decisionProtected() { return rgb(0.30, 0.60, 1.0); }

const std::vector<QColor>& ZRPalette::temperatureRamp() {
    // Runs from blue through a near-neutral middle to orange. The list carries no positions, only
    // the order.
    static const std::vector<QColor> ramp{rgb(0.2, 0.5, 1.0), rgb(0.42, 0.66, 0.98), rgb(0.66, 0.66, 0.64),
                                          rgb(1.0, 0.76, 0.4), rgb(1.0, 0.6, 0.12)};
    return ramp;
}
const std::vector<QColor>& ZRPalette::brightnessRamp() {
    static const std::vector<QColor> ramp{whiteLevel(0.24), whiteLevel(0.6), whiteLevel(0.98)};
    return ramp;
}
const std::vector<QColor>& ZRPalette::skinSaturationRamp() {
    static const std::vector<QColor> ramp{rgb(0.5, 0.49, 0.48), rgb(0.8, 0.6, 0.5), rgb(1.0, 0.42, 0.24)};
    return ramp;
}
const std::vector<QColor>& ZRPalette::irisSaturationRamp() {
    static const std::vector<QColor> ramp{rgb(0.5, 0.52, 0.54), rgb(0.3, 0.62, 0.86), rgb(0.08, 0.52, 1.0)};
    return ramp;
}

}  // namespace zr::ui::design
