/*
 * Draws a rounded search box and lays a symbol, a line edit and a clear button over it. The line
 * edit holds the only copy of the text: typing, setText() and the clear button all change it, and
 * its textChanged signal then shows or hides the button and is passed on as the widget's own. The
 * box and its border are painted here, so the edit itself is frameless and transparent.
 */
#include "ui/presets/PresetSearchField.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/Metrics.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRPlainButton.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::presets {
namespace {

using design::ZRPalette;

constexpr int fieldHeight = 28;

// The symbol over the whole widget, in the field's quiet ink.
void paintSearchSymbol(QWidget& widget, const QString& symbol) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    design::ZRSymbol::paint(painter, QRectF(widget.rect()), symbol, ZRPalette::textTertiary());
}

class SymbolMark : public QWidget {
public:
    SymbolMark(const QString& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
        setFixedSize(13, 13);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintSearchSymbol(*this, symbol_); }

private:
    QString symbol_;
};

}  // namespace

PresetSearchField::PresetSearchField(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)),
      clear_(new design::ZRPlainButton(QStringLiteral("xmark.circle.fill"), 14, ZRPalette::textTertiary(),
                                       tr("Очистить"), this)) {
    clear_->setToolTip(tr("Очистить"));
    clear_->setCursor(Qt::ArrowCursor);
    // Clicking the button must not take the keyboard focus from the line edit, so typing can go on
    // after clearing.
    clear_->setFocusPolicy(Qt::NoFocus);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(design::Space::pt9, 0, design::Space::pt9, 0);
    layout->setSpacing(design::Space::pt7);
    layout->addWidget(new SymbolMark(QStringLiteral("magnifyingglass"), this));
    field_->setFrame(false);
    field_->setPlaceholderText(tr("Найти пресет"));
    field_->setAccessibleName(field_->placeholderText());
    field_->setFont(design::ZRFont::row());
    QPalette palette = field_->palette();
    // A filled base would cover the rounded box painted by paintEvent().
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ZRPalette::textPrimary());
    palette.setColor(QPalette::PlaceholderText, ZRPalette::textTertiary());
    field_->setPalette(palette);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(field_, 1);
    layout->addWidget(clear_);
    // The edit starts empty and sends no signal for that, so the button's first state is set here.
    clear_->setVisible(false);
    setFocusProxy(field_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A hidden widget takes no room in the layout, so the edit widens when the text is
        // emptied.
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    // clear_ is stored as a plain QWidget, hence the cast; it holds because the constructor
    // creates a button. Emptying the edit goes through textChanged, which hides the button again.
    connect(static_cast<QAbstractButton*>(clear_), &QAbstractButton::clicked, this, [this] { field_->clear(); });
}

QString PresetSearchField::text() const { return field_->text(); }
void PresetSearchField::setText(const QString& text) { field_->setText(text); }

void PresetSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), design::Radius::pt7, design::Radius::pt7);
    painter.fillPath(shape, design::ZRPalette::base());
    design::strokeInside(painter, QRectF(rect()), design::Radius::pt7, QPen(design::ZRPalette::border(), 1));
}

}  // namespace zr::ui::presets
