#pragma once
// A segmented control of plain buttons at their natural width. The owner holds the chosen
// value: it shows it through setSelection, and hears every activation (click or Space) through
// selectionWritten, which is sent even when the button was already selected. The control shows
// the written value at once, so an owner that stores it needs no reply. Values must be distinct.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <utility>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRSegmentedButton;

class ZRSegmented : public QWidget {
    Q_OBJECT
public:
    using Option = std::pair<QVariant, QString>;

    explicit ZRSegmented(QWidget* parent = nullptr);
    ZRSegmented(const QList<Option>& options, const QVariant& selection, QWidget* parent = nullptr);

    void setOptions(const QList<Option>& options);
    const QList<Option>& options() const { return options_; }
    // Symbols drawn before the options' titles, in the options' order (empty: none).
    void setSymbols(const QStringList& symbols);
    void setSelection(const QVariant& selection);
    const QVariant& selection() const { return selection_; }
    const QList<ZRSegmentedButton*>& buttons() const { return buttons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionWritten(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void activate(int index);
    void refresh();
    void layOut();

    QList<Option> options_;
    QStringList symbols_;
    QVariant selection_;
    QList<ZRSegmentedButton*> buttons_;
    PaintCache look_;
};

}  // namespace zr::ui::design
