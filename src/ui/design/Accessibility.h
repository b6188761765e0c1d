#pragma once
// What screen readers learn of the painted controls beyond what their Qt base classes tell:
// switches and toggle rows are check boxes with a spoken on/off value, choice segments radio
// buttons with the selected state, symbol buttons toggle through a click, the brand mark is
// hidden. Installed once, before the first control exists (Qt keeps the first interface it
// makes for an object).
#include <QAccessible>
#include <QString>

class QWidget;

namespace zr::ui::design {

void installAccessibilityFactory();
// Installs a factory of accessible interfaces the first time it is asked for; Qt keeps the first
// interface made for an object, so views install theirs before their first widget exists.
void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory);
// Tells screen readers that a segment's checked and selected states changed.
void announceSelectionChange(QWidget* segment);
// Tells screen readers that a part's expanded state changed.
void announceExpansion(QWidget* part);
// Gives a widget of our own classes a role (a heading, an alert, a dialog); called in its
// constructor, before anything asks for its interface.
inline constexpr char accessibleRoleProperty[] = "accessibleRole";
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Tells screen readers to speak the widget now: a notice, a banner, a batch that ended.
void announceAlert(QWidget* widget);
// "включено" or "выключено", in the interface language.
QString onOffText(bool on);

}  // namespace zr::ui::design
