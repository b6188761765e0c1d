#include "ui/design/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <vector>

#include "ui/design/NumberText.h"
#include "ui/design/PaintedPartAccessible.h"
#include "ui/design/ZRComboBox.h"
#include "ui/design/ZRProgressBar.h"

namespace zr::ui::design {
namespace {

constexpr char spokenNoticeName[] = "spokenNotice";

// A checkable painted button spoken as a check box whose value is "включено" or "выключено";
// its toggle action does nothing while it is disabled.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return widget()->accessibleName();
            case QAccessible::Value:
                return onOffText(button()->isChecked());
            case QAccessible::Description:
                // Linux's bridge drops the value: "включено" or "выключено" leads the description.
                return valueAndDescription(onOffText(button()->isChecked()), widget()->accessibleDescription().isEmpty()
                                                                                 ? widget()->toolTip()
                                                                                 : widget()->accessibleDescription());
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        if (name == toggleAction() && button()->isEnabled()) button()->click();
    }

    int childCount() const override { return 0; }  // its parts are not spoken on their own
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// One segment of a choice, spoken as a radio button that is checked while selected.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return widget()->accessibleName().isEmpty() ? button()->text() : widget()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.selected = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled()) button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A combo box named by its row's label, which is also its labelled-by relation; its current text
// leads the description, as Linux's bridge drops value texts. The popup list is its one child.
class ComboAccessible final : public QAccessibleWidget {
public:
    explicit ComboAccessible(ZRComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
                return labelInterface() != nullptr ? labelInterface()->text(QAccessible::Name) : QString();
            case QAccessible::Value:
                return combo()->currentText();
            case QAccessible::Description:
                return valueAndDescription(combo()->currentText(), QAccessibleWidget::text(QAccessible::Description));
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == combo()->view() ? 0 : -1;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        QAccessibleInterface* label = labelInterface();
        if (!(match & QAccessible::Label) || label == nullptr) return related;
        const bool known = std::any_of(related.begin(), related.end(), [&](const auto& relation) {
            return relation.first == label && relation.second == QAccessible::Label;
        });
        if (!known) related.append({label, QAccessible::Label});
        return related;
    }

    QStringList actionNames() const override {
        return combo()->isEnabled() ? QStringList{showMenuAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() && combo()->isEnabled()) combo()->showPopup();
    }

private:
    ZRComboBox* combo() const { return static_cast<ZRComboBox*>(widget()); }
    QAccessibleInterface* labelInterface() const {
        return combo()->label() != nullptr ? QAccessible::queryAccessibleInterface(combo()->label()) : nullptr;
    }
};

// A painted progress bar: a progress bar's role, its value in per cent for the bridge, and the
// per cent as text; indeterminate, it has no value.
class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ZRProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return bar()->value() ? percentText(*bar()->value()) : QString();
        if (kind == QAccessible::Description) {
            return valueAndDescription(text(QAccessible::Value), QAccessibleWidget::text(QAccessible::Description));
        }
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override {
        const std::optional<double> percent = bar()->wholePercent();
        return percent ? QVariant(*percent) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}  // shows progress, takes none
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ZRProgressBar* bar() const { return static_cast<ZRProgressBar*>(widget()); }
};

// A symbol button: a toggle while checkable (spoken as a check box, whose checked change Orca
// reads on the focused control; a push button's it does not), else a push button.
class IconButtonAccessible final : public PaintedPartAccessible {
public:
    explicit IconButtonAccessible(QAbstractButton* button) : PaintedPartAccessible(button, QAccessible::PushButton, false) {}
    QAccessible::Role role() const override {
        return static_cast<QAbstractButton*>(widget())->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
    }
};

// Decoration only: nothing to speak.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* designInterface(const QString& className, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (className == QLatin1String("zr::ui::design::ZRSwitch") ||
        className == QLatin1String("zr::ui::design::ZRToggleRow")) {
        return button != nullptr ? new ToggleAccessible(button) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRChoiceSegment") ||
        className == QLatin1String("zr::ui::design::ZRSegmentedButton")) {
        return button != nullptr ? new SegmentAccessible(button) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRIconButton")) {
        // Qt's own button interface checks a checkable button without clicking it.
        return button != nullptr ? new IconButtonAccessible(button) : nullptr;
    }
    if (className == QLatin1String("zr::ui::design::ZRBrandMark") && object->isWidgetType()) {
        return new HiddenAccessible(static_cast<QWidget*>(object));
    }
    if (className == QLatin1String("zr::ui::design::ZRComboBox")) {
        if (auto* combo = qobject_cast<ZRComboBox*>(object)) return new ComboAccessible(combo);
    }
    if (className == QLatin1String("zr::ui::design::ZRProgressBar")) {
        if (auto* bar = qobject_cast<ZRProgressBar*>(object)) return new ProgressAccessible(bar);
    }
    // A widget of our own classes, or a plain container, that says what it is (a heading, an
    // alert, a dialog, a list) through the "accessibleRole" property, set before anything asks
    // for its interface.
    if (object->isWidgetType() && (!className.startsWith(QLatin1Char('Q')) || className == QLatin1String("QWidget"))) {
        const QVariant role = object->property(accessibleRoleProperty);
        if (role.isValid())
            return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
    }
    return nullptr;
}

}  // namespace

void installAccessibilityFactory() { installAccessibleFactoryOnce(&designInterface); }

void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory) {
    // Widgets are made on the interface thread only, so no lock.
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::find(installed.begin(), installed.end(), factory) != installed.end()) return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

void announceSelectionChange(QWidget* segment) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(segment, changed);
    QAccessible::updateAccessibility(&event);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibilityFactory();
    widget->setProperty(accessibleRoleProperty, int(role));
}

QWidget* spokenNotice(QWidget* window) {
    return window != nullptr ? window->findChild<QWidget*>(QLatin1String(spokenNoticeName), Qt::FindDirectChildrenOnly)
                             : nullptr;
}

void speakNotice(QWidget* near, const QString& text) {
    if (near == nullptr || text.isEmpty()) return;
    QWidget* window = near->window();
    QWidget* notice = spokenNotice(window);
    if (notice == nullptr) {
        notice = new QWidget(window);
        notice->setObjectName(QLatin1String(spokenNoticeName));
        setAccessibleRole(notice, QAccessible::Notification);
        // Heard, not seen: one transparent point under everything.
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setGeometry(0, 0, 1, 1);
        notice->lower();
    }
    notice->setAccessibleName(text);
    if (notice->isHidden()) {
        notice->show();  // shown: Qt tells screen readers itself
    } else {
        QAccessibleEvent shown(notice, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

void announceExpansion(QWidget* part) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(part, changed);
    QAccessible::updateAccessibility(&event);
    // Spoken for the part that holds the keyboard, as a reader speaks a focused part's change: a
    // group the photo's tools open by themselves says nothing.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(part);
    if (spoken == nullptr || !part->isVisible() || part->window()->focusWidget() != part) return;
    QString value = spoken->text(QAccessible::Value);
    if (value.isEmpty()) value = expansionText(spoken->state().expanded);
    const QString name = spoken->text(QAccessible::Name);
    speakNotice(part, name.isEmpty() ? value : name + QStringLiteral(": ") + value);
}

QString expansionText(bool expanded) {
    return expanded ? QCoreApplication::translate("zr::ui::design::Accessibility", "раскрыто")
                    : QCoreApplication::translate("zr::ui::design::Accessibility", "свёрнуто");
}

QString onOffText(bool on) {
    return on ? QCoreApplication::translate("zr::ui::design::Accessibility", "включено")
              : QCoreApplication::translate("zr::ui::design::Accessibility", "выключено");
}

}  // namespace zr::ui::design
