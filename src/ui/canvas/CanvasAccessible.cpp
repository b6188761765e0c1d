/*
 * Presents the canvas to assistive technology as a widget whose children are its real child
 * widgets followed by one button per decision marker. A factory hands Qt the canvas's interface,
 * which creates marker interfaces on request, registers them and keeps their ids by reading-order
 * index. A marker interface stores just the view and that index and looks its marker up again at
 * each query, so one whose index has run past the end reports itself invalid. Walks and reversals
 * come in through tellWalkedDecision, which turns them into accessibility events.
 */
#include "ui/canvas/CanvasAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

#include "ui/canvas/CanvasView.h"
#include "ui/canvas/DecisionMapOverlay.h"
#include "ui/canvas/DecisionStyle.h"
#include "ui/design/Accessibility.h"
#include "ui/design/WidgetItemAccessible.h"

namespace zr::ui::canvas {
namespace {

// One marker of the reading order, read afresh each time: the markers change as decisions do.
class MarkerAccessible final : public design::WidgetItemAccessible, public QAccessibleActionInterface {
public:
    MarkerAccessible(CanvasView* view, std::size_t index) : WidgetItemAccessible(view), view_(view), index_(index) {}

    bool isValid() const override { return placed() != nullptr; }
    QString text(QAccessible::Text t) const override {
        const DecisionMapOverlay::Placed* marker = placed();
        return marker != nullptr && t == QAccessible::Name ? decisionSentence(marker->marker.decision) : QString();
    }
    QRect rect() const override {
        const DecisionMapOverlay::Placed* marker = placed();
        if (marker == nullptr) return {};
        // A radius below 1 is raised to 1, so a reader has something to outline: radius 0.4 at
        // centre (10, 10) gives a 2 by 2 rectangle at (9, 9), then moved by the view's place on
        // the screen.
        const double r = std::max(marker->radius, 1.0);
        const QRectF local(marker->center.x() - r, marker->center.y() - r, 2 * r, 2 * r);
        return local.toAlignedRect().translated(view_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (placed() == nullptr) {
            state.invisible = true;
            return state;
        }
        state.focusable = true;
        // With no marker walked to, the optional is empty and equals no index, so no marker claims
        // the focus.
        state.focused = view_->hasFocus() && view_->walkedDecision() == index_;
        return state;
    }
    // The cast matters: the action interface is a second base class at its own address, and a bare
    // `this` passed as void* would point at the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && view_) view_->reverseDecision(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const DecisionMapOverlay::Placed* placed() const {
        if (!view_) return nullptr;
        // Callers use the pointer at once and don't keep it, because the markers may be placed
        // anew between two queries.
        const auto order = view_->decisionsInReadingOrder();
        return index_ < order.size() ? order[index_] : nullptr;
    }

    QPointer<CanvasView> view_;
    std::size_t index_;
};

// The canvas with its widget children first, then the markers shown.
class CanvasViewAccessible final : public QAccessibleWidget {
public:
    explicit CanvasViewAccessible(CanvasView* view) : QAccessibleWidget(view) {}
    ~CanvasViewAccessible() override {
        // The map holds ids, not pointers; deleting by id both unregisters the interface and frees
        // it.
        for (const auto& [index, id] : markers_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return widgetChildren() + int(view()->decisionsInReadingOrder().size()); }
    QAccessibleInterface* child(int index) const override {
        const int widgets = widgetChildren();
        // With 2 child widgets and 3 markers, index 1 is a widget, index 3 is marker 1, and index
        // 5 is past the end and gives null.
        if (index < widgets) return QAccessibleWidget::child(index);
        const auto marker = std::size_t(index - widgets);
        if (marker >= view()->decisionsInReadingOrder().size()) return nullptr;
        return markerInterface(marker);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A marker interface that outlived its marker is still found here, but answers -1 as it is
        // no longer among the children.
        for (const auto& [index, id] : markers_)
            if (QAccessible::accessibleInterface(id) == child)
                return index < view()->decisionsInReadingOrder().size() ? widgetChildren() + int(index) : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* focusChild() const override {
        const std::optional<std::size_t> walked = view()->walkedDecision();
        if (walked && view()->hasFocus()) return markerInterface(*walked);
        return QAccessibleWidget::focusChild();
    }

    QAccessibleInterface* markerInterface(std::size_t index) const {
        auto found = markers_.find(index);
        if (found == markers_.end()) {
            // Kept as long as the canvas's: a reader may hold on to a marker it was told of.
            auto* marker = new MarkerAccessible(view(), index);
            found = markers_.emplace(index, QAccessible::registerAccessibleInterface(marker)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }

private:
    CanvasView* view() const { return static_cast<CanvasView*>(widget()); }
    int widgetChildren() const { return QAccessibleWidget::childCount(); }

    mutable std::map<std::size_t, QAccessible::Id> markers_;
};

QAccessibleInterface* canvasInterface(const QString& className, QObject* object) {
    // Qt asks the factory about class names up the object's inheritance chain, so null just means
    // "not this one". The name check is what makes the static_cast below valid.
    if (className == QLatin1String("zr::ui::canvas::CanvasView") && object->isWidgetType())
        return new CanvasViewAccessible(static_cast<CanvasView*>(object));
    return nullptr;
}

}  // namespace

void installCanvasAccessibility() { design::installAccessibleFactoryOnce(&canvasInterface); }

void tellWalkedDecision(CanvasView& view, std::size_t index, bool moved) {
    auto* canvas = dynamic_cast<CanvasViewAccessible*>(QAccessible::queryAccessibleInterface(&view));
    if (canvas == nullptr) return;
    QAccessibleInterface* marker = canvas->markerInterface(index);
    // A walk without keyboard focus is not announced, since the marker's own state would deny
    // being focused. A changed name is announced regardless.
    if (moved && !view.hasFocus()) return;
    QAccessibleEvent event(marker, moved ? QAccessible::Focus : QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    // Orca 43 fails on a name change of the object it follows: the new decision is spoken too.
    if (!moved) design::speakNotice(&view, marker->text(QAccessible::Name));
}

}  // namespace zr::ui::canvas
