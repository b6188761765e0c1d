/*
 * Pins the chip to the bottom leading corner with one stretch above it and one after it; mouse
 * events pass through the layer and its children alike.
 */
#include "ui/editor/CanvasStatusRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/editor/GuardChipSlot.h"

namespace zr::ui::editor {

CanvasStatusRow::CanvasStatusRow(workspace::WorkspaceModel& model, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    chip_ = new GuardChipSlot(model, this);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // A fixed gap, so the stretch ends before the zoom bar's place.
    row->addSpacing(trailingReserve);
    column->addLayout(row);
}

}  // namespace zr::ui::editor
