/*
 * Turns brush modes and sizes into titles, symbols, text and slider positions, without keeping any
 * state. The size scale is logarithmic, so equal slider moves multiply the size by equal factors,
 * and the two conversions undo each other up to whole-pixel rounding.
 */
#include "ui/editor/BrushPresentation.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace zr::ui::editor {

namespace {
constexpr double smallest = 2;
constexpr double largest = 400;
}  // namespace

QString brushModeTitle(settings::BrushMode mode) {
    switch (mode) {
        case settings::BrushMode::remove:
            return QCoreApplication::translate("BrushPresentation", "Убрать");
        case settings::BrushMode::protect:
            return QCoreApplication::translate("BrushPresentation", "Защитить");
        case settings::BrushMode::erase:
            return QCoreApplication::translate("BrushPresentation", "Ластик");
    }
    // Reached only by a value outside the three modes; the result is then an empty string.
    return {};
}

QString brushModeSymbol(settings::BrushMode mode) {
    switch (mode) {
        case settings::BrushMode::remove:
            return QStringLiteral("sparkles");
        case settings::BrushMode::protect:
            return QStringLiteral("shield.fill");
        case settings::BrushMode::erase:
            return QStringLiteral("eraser.fill");
    }
    return {};
}

QString brushSizeText(double size) {
    // llround() has no defined result for NaN or infinity, so those read "0 px".
    const long long whole = std::isfinite(size) ? std::llround(size) : 0;
    return QCoreApplication::translate("BrushPresentation", "%1 px").arg(whole);
}

double brushSliderPosition(double size) {
    if (!std::isfinite(size)) return 0;
    // Clamping first keeps the result within 0…1: 1 px gives 0, and 500 px gives 1.
    return std::log(std::clamp(size, smallest, largest) / smallest) / std::log(largest / smallest);
}

double brushSizeAt(double position) {
    // A non-finite position, even positive infinity, means the left end. Position 0.5 gives 2 ·
    // √200 = 28.28, rounded to 28 px.
    const double q = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    return double(std::llround(smallest * std::pow(largest / smallest, q)));
}

}  // namespace zr::ui::editor
