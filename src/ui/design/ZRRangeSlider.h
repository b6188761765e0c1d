#pragma once
// Two thumbs on one track picking a run of named steps. The ends live in two bindings of the
// caller's model as fractions 0…1, written on step boundaries; they are read through step
// indices, so values off the grid or in reverse order still show a sound selection. The header
// names the selection; dots under the bar mark the steps.
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/design/ValueBinding.h"
#include "ui/design/ZRSurfaceState.h"
#include "ui/design/ZRThumb.h"

namespace zr::ui::design {

class ZRMotion;
class ZRSurfaceView;
namespace detail {
class ThumbEase;
}

class ZRRangeSlider : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString title;
        ValueBinding lower;
        ValueBinding upper;
        QStringList labels;
        double defaultLower = 0;
        double defaultUpper = 1;
        QString everything;  // shown when all is selected; empty: none
        QString help;
    };

    explicit ZRRangeSlider(Setup setup, QWidget* parent = nullptr);
    ~ZRRangeSlider() override;

    void refresh();
    void setPreview(std::optional<ZRSurfaceState> preview);

    // Step intervals: one less than the labels, and at least one.
    int stepCount() const;
    // The step a fraction lands on.
    int stepIndex(double fraction) const;
    int lowIndex() const;
    int highIndex() const;
    // The selection's name: `everything`, one label, or two joined by an en dash.
    QString labelText() const;
    bool isAtDefault() const;
    // The thumb the arrow keys move: the lower one until a press takes the other.
    int keyThumb() const;
    // The step that thumb stands on.
    int keyThumbIndex() const { return keyThumb() == 1 ? highIndex() : lowIndex(); }
    // Moves thumb 0 or 1 one step in the direction of `delta` (none for 0).
    void nudge(int thumb, double delta);
    // Thumb 0 or 1 to the step of `fraction`, never past the other thumb.
    void moveThumb(int thumb, double fraction);
    void reset();

    const Setup& setup() const { return setup_; }
    // The tooltip and the hint a screen reader gives, changed in place.
    void setHelp(const QString& help);
    QString help() const { return setup_.help; }
    ZRSurfaceState drawnState() const { return preview_.value_or(interaction_); }
    // How far thumb 0 or 1 has eased toward the drawn state.
    ZRThumb::Levels knobLevels(int thumb) const;
    ZRSurfaceView* surfaceView() const { return surface_; }
    QRectF trackFrame() const { return trackFrame_; }
    QRectF titleFrame() const { return titleFrame_; }
    // Where a fraction stands on the track, in this widget (x).
    double pointOf(double fraction) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void attachSurface();
    void layoutParts();
    void write(int low, int high);
    void followState();

    Setup setup_;
    ZRSurfaceState interaction_;
    std::optional<ZRSurfaceState> preview_;
    QString shownText_;
    ZRSurfaceView* surface_;
    ZRMotion* slide_;
    std::unique_ptr<detail::ThumbEase> knobEase_;
    double fromLow_ = 0;
    double fromHigh_ = 1;
    QRectF titleFrame_;
    QRectF valueFrame_;
    QRectF trackFrame_;
};

}  // namespace zr::ui::design
