/*
 * Shows the workspace model's optional analysis summary as a label on a painted capsule.
 * Construction, the model's change signal and a language change all lead to refresh(), which reads
 * the summary again, sets the label and shows or hides the whole widget. The model is held by
 * reference and must outlive the chip.
 */
#include "ui/editor/GuardChipSlot.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

GuardChipSlot::GuardChipSlot(workspace::WorkspaceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::Space::pt10, design::Space::pt5, design::Space::pt10, design::Space::pt5);
    label_ = new detail::SymbolLabel(QStringLiteral("face.smiling"), QString(), design::TextStyle::detail(), this);
    label_->setElideMode(Qt::ElideRight);
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(&model_, &workspace::WorkspaceModel::analysisSummaryChanged, this, &GuardChipSlot::refresh);
    refresh();
}

// Tests the chip's own hidden state, so a hidden ancestor does not empty the text.
QString GuardChipSlot::text() const { return isHidden() ? QString() : label_->text(); }

// With the Maximum policy, the width can shrink from the hint to zero while the label elides; the
// height stays whole.
QSize GuardChipSlot::minimumSizeHint() const { return {0, sizeHint().height()}; }

void GuardChipSlot::refresh() {
    const auto& summary = model_.analysisSummary();
    // Without a summary the label is cleared too, so no old text waits behind the hidden chip.
    label_->setText(summary ? QString::fromStdString(*summary) : QString());
    detail::showIf(this, summary.has_value());
}

void GuardChipSlot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void GuardChipSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    detail::paintCapsule(painter, rect(), design::ZRPalette::photoPlate(), design::ZRPalette::border());
}

}  // namespace zr::ui::editor
