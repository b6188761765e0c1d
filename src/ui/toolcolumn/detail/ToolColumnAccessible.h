#pragma once
// What screen readers learn of the inspector's painted parts: cards are groupings named by
// their title, the title button a check box, the disclosure and the look header buttons with a
// spoken value, look rows radio buttons with the selected state. The value is the widget's
// "accessibleValue" property; checked and selected follow the button.
#include <QString>

namespace zr::ui::toolcolumn::detail {

void installInspectorAccessibility();

}  // namespace zr::ui::toolcolumn::detail
