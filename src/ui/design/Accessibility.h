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
// Tells screen readers that a segment's selected state changed (its checked state is sent by
// QAbstractButton::setChecked: sending it again makes one change heard twice).
void announceSelectionChange(QWidget* segment);
// Tells screen readers that a part's expanded state changed, and speaks it: Linux's bridge in
// Qt 6.4 carries no expanded change, so the part's name and value (or "раскрыто"/"свёрнуто")
// are spoken as a notice too, while the part holds its window's keyboard focus.
void announceExpansion(QWidget* part);
// Gives a widget of our own classes a role (a heading, an alert, a dialog); called in its
// constructor, before anything asks for its interface.
inline constexpr char accessibleRoleProperty[] = "accessibleRole";
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Speaks `text` now, whatever has focus: a notification object of `near`'s window shown anew
// with the text as its name. Orca reads notifications as they appear; alerts inside a window
// it does not read.
void speakNotice(QWidget* near, const QString& text);
// The object `speakNotice` uses in `window`, if it spoke there yet.
QWidget* spokenNotice(QWidget* window);
// "включено" or "выключено", in the interface language.
QString onOffText(bool on);
// "раскрыто" or "свёрнуто", in the interface language.
QString expansionText(bool expanded);

}  // namespace zr::ui::design
