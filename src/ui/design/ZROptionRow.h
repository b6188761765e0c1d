#pragma once
// A titled settings row that ends in a ZRChoice. The choice is the row's child: the owner shows
// the value through setSelection and hears the user's pick through selectionWritten.
#include <QWidget>

#include "ui/design/ZRChoice.h"

namespace zr::ui::design {

class ZROptionRow : public QWidget {
    Q_OBJECT
public:
    ZROptionRow(const QString& title, const QList<ZRChoice::Option>& options, const QVariant& selection,
                const QString& help, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    void setHelp(const QString& help);
    void setOptions(const QList<ZRChoice::Option>& options) { choice_->setOptions(options); }
    void setSelection(const QVariant& selection) { choice_->setSelection(selection); }
    ZRChoice* choice() const { return choice_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionWritten(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect choiceRect() const;
    void layOut();

    QString title_;
    ZRChoice* choice_;
};

}  // namespace zr::ui::design
