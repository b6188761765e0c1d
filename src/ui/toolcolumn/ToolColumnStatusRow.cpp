/*
 * Shows whether the editor is busy, next to a status line and the undo and redo buttons.
 * setStatus() feeds both the label and the mark, and the mark turns the flag into a fade between 0
 * and 1. That fade drives everything painted: it sets the opacity of check and spinner and decides
 * whether the turning loop runs. The buttons are only laid out and described here, so their clicks
 * and enabled state are left to the owner of the row.
 */
#include "ui/toolcolumn/ToolColumnStatusRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <chrono>

#include "ui/design/Metrics.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::toolcolumn {
namespace {

using design::ZRPalette;

// Twelve spokes, one step every 80 ms.
constexpr int spokes = 12;
constexpr auto turnPeriod = std::chrono::milliseconds(960);

// A check mark while idle and a turning accent spinner while busy, cross-fading between them.
class BusyMark : public QWidget {
public:
    explicit BusyMark(QWidget* parent)
        : QWidget(parent), turn_(new design::ZRLoop(turnPeriod, this)),
          busy_(new design::ZRMotion(this, std::chrono::milliseconds(200), QEasingCurve(QEasingCurve::OutQuad))) {
        setFixedSize(14, 14);
        // The spokes step, so only a new step needs painting.
        QObject::connect(turn_, &design::ZRLoop::changed, this, [this] {
            // paintedStep_ is the step last drawn, so loop ticks that fall within the same twelfth
            // of a turn cost no repaint.
            if (step() != paintedStep_) update();
        });
        QObject::connect(busy_, &design::ZRMotion::changed, this, [this] {
            // The spinner turns while any of it shows.
            turn_->setRunning(busy_->value() > 0);
            update();
        });
    }
    void setBusy(bool busy) { busy_->moveTo(busy ? 1 : 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double busy = busy_->value();
        if (busy < 1) {
            painter.setOpacity(1 - busy);
            design::ZRSymbol::paint(painter, QRectF(rect()), QStringLiteral("checkmark.circle"),
                                    ZRPalette::textTertiary());
        }
        // Fully idle ends here, before paintedStep_ is touched; between 0 and 1 both drawings are
        // made, with opacities that add up to 1.
        if (busy <= 0) return;
        painter.setOpacity(busy);
        painter.translate(QRectF(rect()).center());
        paintedStep_ = step();
        for (int i = 0; i < spokes; ++i) {
            // Age counts steps since the leading spoke passed. At step 2, spoke 2 has age 0 and
            // full alpha, spoke 1 has 1/12, and spoke 3 wraps to 11/12 with alpha of about 0.27.
            // Adding spokes keeps the remainder from going negative.
            const double age = double((paintedStep_ - i + spokes) % spokes) / spokes;
            painter.setPen(
                QPen(design::withOpacity(ZRPalette::accent(), 1 - 0.8 * age), 1.4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.3));
            painter.rotate(30);
        }
    }

private:
    // The remainder folds a phase of exactly 1 back to step 0; a phase of 0.5 gives step 6.
    int step() const { return int(turn_->phase() * spokes) % spokes; }

    design::ZRLoop* turn_;
    design::ZRMotion* busy_;
    int paintedStep_ = 0;
};

}  // namespace

ToolColumnStatusRow::ToolColumnStatusRow(QWidget* parent)
    : QWidget(parent), mark_(new BusyMark(this)), text_(new QLabel(this)),
      undo_(new design::ZRIconButton(QStringLiteral("arrow.uturn.backward"), QString(), false, 22, this)),
      redo_(new design::ZRIconButton(QStringLiteral("arrow.uturn.forward"), QString(), false, 22, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::Space::pt6);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    text_->setFont(design::ZRFont::caption());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, ZRPalette::textTertiary());
    text_->setPalette(palette);
    // The ignored width keeps a long status from widening the row; the label takes what the mark
    // and buttons leave.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text_, 1);
    row->addWidget(undo_);
    row->addWidget(redo_);
    describe();
}

void ToolColumnStatusRow::describe() {
    undo_->setHelp(tr("Отменить (Ctrl+Z)"));
    redo_->setHelp(tr("Повторить (Ctrl+Shift+Z)"));
}

void ToolColumnStatusRow::setStatus(const QString& text, bool busy) {
    busy_ = busy;
    // The header knows the mark only as a QWidget, since its class is local to this file. The cast
    // holds because the constructor always puts a BusyMark there.
    static_cast<BusyMark*>(mark_)->setBusy(busy);
    if (text_->text() != text) text_->setText(text);
}

QString ToolColumnStatusRow::statusText() const { return text_->text(); }

void ToolColumnStatusRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) describe();
    QWidget::changeEvent(event);
}

}  // namespace zr::ui::toolcolumn
