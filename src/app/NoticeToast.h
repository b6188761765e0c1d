#pragma once
// One notice of the workspace as a small capsule: the tone's symbol and at most two lines of text
// (cut at the end of the second). The widget is larger than the capsule by the room its shadow
// needs; it draws itself at the opacity its owner sets.
#include <QWidget>

#include "ui/design/PaintCache.h"
#include "workspace/WorkspaceValues.h"

namespace zr::app {

class NoticeToast : public QWidget {
    Q_OBJECT
public:
    // Around the capsule: the shadow's blur (16) and its drop (6) below.
    static constexpr int shadowRoom = 24;

    NoticeToast(workspace::Notice notice, int maxTextWidth, QWidget* parent = nullptr);

    const workspace::Notice& notice() const { return notice_; }
    // The lines shown, after wrapping and cutting.
    const QStringList& lines() const { return lines_; }
    QRectF capsuleRect() const;
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    static QString symbolName(workspace::Notice::Tone tone);
    static QColor toneColor(workspace::Notice::Tone tone);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layOutText(int maxTextWidth);

    workspace::Notice notice_;
    QStringList lines_;
    double textWidth_ = 0;
    double opacity_ = 1;
    ui::design::PaintCache look_;
};

}  // namespace zr::app
