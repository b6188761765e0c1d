/*
 * Lays out one checkable button per tag and leaves the choice itself to the centre: a click only
 * calls toggle() there, and refresh() copies the centre's tags back into the buttons. chips_ and
 * allFeedbackTags share their indices, which refresh() relies on.
 */
#include "ui/feedback/detail/FlowChips.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "desktop/LocalizedText.h"
#include "feedback/FeedbackCenter.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRButton.h"

namespace zr::ui::feedback::detail {

FlowChips::FlowChips(zr::feedback::FeedbackCenter& centre, QWidget* parent) : QWidget(parent), centre_(centre) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt6);
    QHBoxLayout* row = nullptr;
    for (std::size_t i = 0; i < zr::feedback::allFeedbackTags.size(); ++i) {
        // Indices 0, 3 and 6 open a row; 2, 5 and 8 end it with a stretch that keeps the chips to
        // the left.
        if (i % 3 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(design::Space::pt6);
            column->addLayout(row);
        }
        const auto tag = zr::feedback::allFeedbackTags[i];
        auto* chip = new design::ZRButton(desktop::localizedText(zr::feedback::title(tag)), {}, this);
        // Checkable, so screen readers hear whether the tag is chosen.
        chip->setCheckable(true);
        // In a dialog an auto-default button could take the Enter key.
        chip->setAutoDefault(false);
        connect(chip, &QAbstractButton::clicked, this, [this, tag] { centre_.toggle(tag); });
        row->addWidget(chip);
        chips_.push_back(chip);
        if (i % 3 == 2) row->addStretch(1);
    }
    refresh();
}

void FlowChips::refresh() {
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool chosen = centre_.tags().contains(zr::feedback::allFeedbackTags[i]);
        // setChecked() does not emit clicked, so this never toggles the centre.
        chips_[i]->setChecked(chosen);
        chips_[i]->setButtonStyle({chosen ? design::ZRButtonKind::primary : design::ZRButtonKind::secondary});
    }
}

}  // namespace zr::ui::feedback::detail
