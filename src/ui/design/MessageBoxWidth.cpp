#include "ui/design/MessageBoxWidth.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace zr::ui::design {
namespace {

// The title bar's buttons and margins beside its text, as common window managers draw them.
constexpr int titleBarRoom = 150;
constexpr int widest = 620;

}  // namespace

void widenMessageBoxForTitle(QMessageBox& box) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + titleBarRoom;
    const int wanted = std::min(widest, title);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || wanted <= box.sizeHint().width()) return;
    // A box fixes its own size when shown; a spacer across the grid is what its sizing respects.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace zr::ui::design
