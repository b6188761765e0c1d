#include "ui/toolcolumn/ToolColumnStatusRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::toolcolumn {
namespace {

using design::ZRPalette;

// A check mark while idle, a turning accent spinner while busy.
class BusyMark : public QWidget {
public:
    explicit BusyMark(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        setFixedSize(14, 14);
        timer_->setInterval(80);
        QObject::connect(timer_, &QTimer::timeout, this, [this] {
            turn_ = (turn_ + 1) % 12;
            update();
        });
    }
    void setBusy(bool busy) {
        if (busy == busy_) return;
        busy_ = busy;
        if (busy_ && design::animationFactor() > 0)
            timer_->start();
        else
            timer_->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!busy_) {
            design::ZRSymbol::paint(painter, QRectF(rect()), QStringLiteral("checkmark.circle"),
                                    ZRPalette::textTertiary());
            return;
        }
        painter.translate(QRectF(rect()).center());
        for (int i = 0; i < 12; ++i) {
            const double age = double((turn_ - i + 12) % 12) / 12;
            painter.setPen(
                QPen(design::withOpacity(ZRPalette::accent(), 1 - 0.8 * age), 1.4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.3));
            painter.rotate(30);
        }
    }

private:
    QTimer* timer_;
    bool busy_ = false;
    int turn_ = 0;
};

}  // namespace

ToolColumnStatusRow::ToolColumnStatusRow(QWidget* parent)
    : QWidget(parent), mark_(new BusyMark(this)), text_(new QLabel(this)),
      undo_(new design::ZRIconButton(QStringLiteral("arrow.uturn.backward"), QString(), false, 22, this)),
      redo_(new design::ZRIconButton(QStringLiteral("arrow.uturn.forward"), QString(), false, 22, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    text_->setFont(design::ZRFont::caption());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, ZRPalette::textTertiary());
    text_->setPalette(palette);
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
    static_cast<BusyMark*>(mark_)->setBusy(busy);
    if (text_->text() != text) text_->setText(text);
}

QString ToolColumnStatusRow::statusText() const { return text_->text(); }

void ToolColumnStatusRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) describe();
    QWidget::changeEvent(event);
}

}  // namespace zr::ui::toolcolumn
