#pragma once
// How long ago something happened, as the locale says it in full words ("2 часа назад",
// "2 hours ago"), in the largest whole unit.
#include <QLocale>
#include <QString>

namespace zr::ui::editor::detail {

// `seconds` before now (negative: in the future); empty when the locale's data cannot say it.
QString relativeAge(double seconds, const QLocale& locale);

}  // namespace zr::ui::editor::detail
