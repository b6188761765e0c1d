#pragma once
// The card's title button: the icon tile with its state dot, the title and, under it, the note
// or (while off) the subtitle. A click asks the owner to switch; the owner shows the result.
#include <QAbstractButton>

#include <optional>

#include "ui/design/PaintCache.h"

namespace zr::ui::toolcolumn::detail {

class CardTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardTitleButton(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& subtitle, const QString& symbol, bool on,
                    const std::optional<QString>& note);
    // 0 off … 1 on: how far the colours have moved toward the on look while a switch fades.
    void setSwitchProgress(double progress);
    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    QString title_;
    QString subtitle_;
    QString symbol_;
    std::optional<QString> note_;
    bool hovering_ = false;
    double switch_ = 0;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
