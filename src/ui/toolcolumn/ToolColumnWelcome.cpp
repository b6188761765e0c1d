/*
 * Fills the column while there are no photos: a chooser for the preset of new photos, four
 * numbered steps and a list of keyboard shortcuts. The constructor does all the work, stacking the
 * blocks in one content widget that the scroll area then owns. Steps and shortcuts come from small
 * local tables of marked source strings, translated as the rows are made. Only the chooser and the
 * key hints are kept in members. The painted helpers, a numbered disc and a divider, draw from the
 * palette on each paint.
 */
#include "ui/toolcolumn/ToolColumnWelcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRKeyHint.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/NewPhotoPresetChooser.h"

namespace zr::ui::toolcolumn {
namespace {

using design::ZRPalette;

// A numbered disc on the accent gradient.
class StepNumber : public QWidget {
public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ZRPalette::accentGradient(QRectF(rect())));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(design::ZRFont::calloutEmphasis());
        // The pen was switched off so that the disc has no outline; without a new one the number
        // would not be drawn either.
        painter.setPen(ZRPalette::accentInk());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

class Divider : public QWidget {
public:
    // Nine high with the line at y = 4, which leaves 4 above and 4 below it.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 4, width(), 1), design::ZRPalette::hairline());
    }
};

// Wrapping lets the longer sentences break into lines within the narrow column instead of asking
// for more width.
QLabel* label(const QString& text, const design::TextStyle& style, QWidget* parent) {
    return design::styledLabel(text, style.wrapped(), parent);
}

}  // namespace

ToolColumnWelcome::ToolColumnWelcome(workspace::WorkspaceModel& model, QWidget* parent)
    : QScrollArea(parent), chooser_(nullptr) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Hiding both bars does not stop the scrolling: the wheel still moves the page when the
    // content is higher than the column.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    design::FocusRingFrame::attach(this, 0);
    // Has no parent until setWidget() at the end; the labels, discs and hints below are its
    // children and go with it.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    // 4 pt more above the first caption.
    column->setContentsMargins(design::Space::pt18, design::Space::pt22, design::Space::pt18, design::Space::pt18);
    column->setSpacing(design::Space::pt16);

    column->addWidget(new design::ZREyebrow(tr("Новые фото откроются с"), content));
    auto* chooserBlock = new QVBoxLayout;
    chooserBlock->setSpacing(design::Space::pt8);
    chooser_ = new presets::NewPhotoPresetChooser(model, presets::NewPhotoPresetChooser::Style::card, content);
    chooserBlock->addWidget(chooser_);
    chooserBlock->addWidget(
        label(tr("Выберите свой пресет — каждое фото сразу откроется с ним"), design::TextStyle::note(), content));
    column->addLayout(chooserBlock);
    column->addWidget(new Divider(content));

    column->addWidget(new design::ZREyebrow(tr("Как это работает"), content));
    // QT_TR_NOOP only marks the strings for the translation tools and leaves the source text in
    // the table. The tr() calls in the loop do the translating, so a new row needs both.
    const struct {
        const char* title;
        const char* text;
    } steps[] = {
        {QT_TR_NOOP("Добавьте фото"), QT_TR_NOOP("Перетащите файлы или папку в окно — хоть тысячу снимков")},
        {QT_TR_NOOP("Нажмите «Авто»"), QT_TR_NOOP("Программа найдёт лица и подберёт каждый инструмент")},
        {QT_TR_NOOP("Доведите по вкусу"), QT_TR_NOOP("Тонкие настройки, точечная кисть и шторка «до/после»")},
        {QT_TR_NOOP("Сохраните"), QT_TR_NOOP("16 бит, исходный цветовой профиль и метаданные")},
    };
    // The numbers follow the order of the table, so moving a row renumbers the steps.
    int number = 1;
    for (const auto& step : steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(design::Space::pt12);
        // Aligned to the top, the disc stays beside the title when the text under it wraps.
        row->addWidget(new StepNumber(number++, content), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(design::Space::pt3);
        texts->addWidget(label(tr(step.title), design::TextStyle::heading(), content));
        texts->addWidget(label(tr(step.text), design::TextStyle::detail(), content));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    column->addWidget(new Divider(content));

    column->addWidget(new design::ZREyebrow(tr("Горячие клавиши"), content));
    // Key names stand here as they are shown, and just the one that is a word carries the marker.
    // This table only describes the shortcuts; it does not bind them.
    const struct {
        const char* keys;
        const char* text;
    } keys[] = {
        {"Ctrl+O", QT_TR_NOOP("Добавить фото")},
        {"Y", QT_TR_NOOP("Шторка «до/после»")},
        {QT_TR_NOOP("Пробел"), QT_TR_NOOP("Удерживать — показать оригинал")},
        {"B", QT_TR_NOOP("Точечная кисть")},
        {"O", QT_TR_NOOP("Карта решений ИИ: что убрано и что оставлено")},
        {"Z", QT_TR_NOOP("Масштаб 100% / вписать")},
        {"Ctrl+Z", QT_TR_NOOP("Отменить правку")},
        {"Ctrl+Alt+S", QT_TR_NOOP("Сохранить мои настройки")},
        {"Alt+1–9", QT_TR_NOOP("Применить пресет")},
        {"← →", QT_TR_NOOP("Предыдущее и следующее фото")},
    };
    auto* hints = new QVBoxLayout;
    hints->setSpacing(design::Space::pt9);
    // The comparison below repeats the literal from the table: if the two differ, the key's name
    // is shown untranslated.
    for (const auto& key : keys) {
        // Only the space bar's name is a word of the language.
        const QString keyText =
            QString::fromUtf8(key.keys) == QStringLiteral("Пробел") ? tr(key.keys) : QString::fromUtf8(key.keys);
        auto* hint = new design::ZRKeyHint(keyText, tr(key.text), content);
        // Kept in table order, while content remains the owner of the widgets.
        hints_.push_back(hint);
        hints->addWidget(hint);
    }
    column->addLayout(hints);
    // Absorbs the spare height, so on a tall window the blocks stay together at the top.
    column->addStretch(1);
    setWidget(content);
}

}  // namespace zr::ui::toolcolumn
