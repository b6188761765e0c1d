#pragma once
// A compact inline choice among a few labelled values: a pill of segments, the selected one
// raised. The owner holds the chosen value: it shows it through setSelection, and hears the
// user's pick through selectionWritten, which only a click on a segment that is not selected
// sends. The choice shows its own pick at once, so an owner that stores it needs no reply.
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

#include "ui/design/PaintCache.h"

namespace zr::ui::design {

class ZRChoiceSegment;

class ZRChoice : public QWidget {
    Q_OBJECT
public:
    using Option = std::pair<QVariant, QString>;

    explicit ZRChoice(QWidget* parent = nullptr);
    ZRChoice(const QList<Option>& options, const QVariant& selection, QWidget* parent = nullptr);

    // Segments in list order; options with equal values are selected together.
    void setOptions(const QList<Option>& options);
    const QList<Option>& options() const { return options_; }
    void setSelection(const QVariant& selection);
    const QVariant& selection() const { return selection_; }
    const QList<ZRChoiceSegment*>& segments() const { return segments_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionWritten(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void pick(int index);
    void refresh(bool animated);
    void layOut();

    QList<Option> options_;
    QVariant selection_;
    QList<ZRChoiceSegment*> segments_;
    PaintCache look_;
};

}  // namespace zr::ui::design
