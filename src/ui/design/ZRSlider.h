#pragma once
// The labelled slider for one number: a title, a value pill that can be typed into, a drawn
// track with its fill, default mark and thumb, and optional captions under the ends. Input comes
// through a surface over the track; the value lives in the caller's model behind a binding and
// every change is clamped to the range and rounded to 1/1000 of it. The owner calls `refresh`
// when the model changed elsewhere; inside a SpringChange the drawing glides to the new value.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/design/SliderScale.h"
#include "ui/design/ValueBinding.h"
#include "ui/design/ZRSurfaceState.h"
#include "ui/design/ZRThumb.h"
#include "ui/design/ZRTrack.h"

namespace zr::ui::design {

class ZRMotion;
class ZRSurfaceView;
class ZRValuePill;
namespace detail {
class ThumbEase;
}

class ZRSlider : public QWidget {
    Q_OBJECT
public:
    struct Captions {
        QString low;
        QString high;
    };
    struct Setup {
        QString title;
        ValueBinding value;
        double lo = 0;
        double hi = 1;
        double defaultValue = 0;
        bool bipolar = false;
        std::function<QString(double)> display;  // default: whole hundredths
        QString help;
        ZRTrack track = ZRTrack::accent;
        std::optional<Captions> captions;
        bool prominent = false;
        std::function<std::optional<double>(const QString&)> parse;  // default: typed per cent
        bool inlineLayout = false;
        std::optional<double> titleWidth;
        std::optional<double> origin;
        bool hoverScroll = false;
        std::optional<QString> offText;
        std::optional<QString> accessibilityName;
        // Shown units per unit of the value (100: the pill shows per cent); screen readers get
        // the value as that number.
        double shownUnits = 100;
    };

    explicit ZRSlider(Setup setup, QWidget* parent = nullptr);
    ~ZRSlider() override;

    // Reads the binding again and redraws what changed.
    void refresh();
    // Draws with this state instead of the surface's (none: the surface's).
    void setPreview(std::optional<ZRSurfaceState> preview);
    // The control's help: its tooltip, the surface's and the accessibility description.
    void setHelp(const QString& help);
    QString help() const { return setup_.help; }

    double value() const;
    // Proposes a value: clamped, quantised, written only when it moves by more than half a
    // quantum; a value that is not finite is ignored.
    void propose(double value);
    // Back to the default, gliding there with the soft spring; nothing when disabled or already
    // there.
    void reset();
    // Typed text through `parse`; text it rejects leaves the value alone.
    void commitText(const QString& text);

    const Setup& setup() const { return setup_; }
    const SliderScale& scale() const { return scale_; }
    QString displayText() const;
    // The accessibility label: `accessibilityName`, else the title.
    QString spokenName() const;
    // A value as the whole number the pill shows for it (105 for "105 %").
    double shownNumber(double value) const;
    ZRSurfaceState drawnState() const;
    // How far the knob has eased toward the drawn state.
    ZRThumb::Levels knobLevels() const;
    // Where the thumb and fill are drawn, 0…1 along the track: the value's place, or on the way
    // there while a change made under a spring glides. Input during a glide ends it.
    double drawnPosition() const;
    bool isGliding() const;
    bool isOff() const;
    ZRSurfaceView* surfaceView() const { return surface_; }
    ZRValuePill* pill() const { return pill_; }
    // The track's frame and the title's, in this widget.
    QRectF trackFrame() const { return trackFrame_; }
    QRectF titleFrame() const { return titleFrame_; }
    // Where a value stands on the track, in this widget (x).
    double pointOf(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutParts();
    void attachSurface();
    double thumbSize() const { return setup_.prominent ? 16 : 14; }
    double inset() const { return thumbSize() / 2 + 1; }
    double headerHeight() const { return setup_.prominent ? 21 : 19; }
    double spacing() const { return setup_.prominent ? 5 : 3; }
    void followState();
    void stopGlide();

    Setup setup_;
    SliderScale scale_;
    ZRSurfaceState interaction_;
    std::optional<ZRSurfaceState> preview_;
    double shownValue_ = 0;
    QString shownText_;
    ZRSurfaceView* surface_;
    ZRValuePill* pill_;
    ZRMotion* glide_;
    std::unique_ptr<detail::ThumbEase> knobEase_;
    double glideFrom_ = 0;
    double glideTo_ = 0;
    bool gliding_ = false;
    QRectF trackFrame_;
    QRectF titleFrame_;
    QRectF captionsFrame_;
};

}  // namespace zr::ui::design
