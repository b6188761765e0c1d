#pragma once
// Texts the inspector's cards share.
#include <QString>

namespace zr::ui::toolcolumn {

// A fraction as whole hundredths without a sign or percent sign (0.455 → 46, 1 → 100).
QString percentNumberText(double fraction);
// "«<title>»: настройки по умолчанию · Ctrl+Z — вернуть", sent through the announcer.
void announceReset(const QString& title);

}  // namespace zr::ui::toolcolumn
