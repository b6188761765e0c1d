#pragma once
// How the brush is shown in its panel and on the canvas: each mode's title and symbol, the size
// as text, and the size slider's logarithmic travel (2 px at its left end, 28 px at the middle,
// 400 px at its right end).
#include <QString>

#include "settings/DavurodTool.h"

namespace zr::ui::editor {

QString brushModeTitle(settings::BrushMode mode);
QString brushModeSymbol(settings::BrushMode mode);
// The size rounded to whole pixels (halves away from zero), "36 px".
QString brushSizeText(double size);
// Where the slider stands for a size, 0…1.
double brushSliderPosition(double size);
// The whole-pixel size a slider position gives.
double brushSizeAt(double position);

}  // namespace zr::ui::editor
