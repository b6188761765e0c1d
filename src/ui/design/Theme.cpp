/*
 * Builds a palette from colour tokens and installs it for the whole application together with the
 * Fusion style. darkPalette() fills its roles through one helper, and applyTheme() sets up
 * accessibility first, then the style, then that palette.
 */
#include "ui/design/Theme.h"

#include <QApplication>
#include <QStyleFactory>

#include "ui/design/Accessibility.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

QPalette darkPalette() {
    QPalette palette;
    // Active and inactive share a colour, so a window looks the same when it loses the focus.
    const auto setBoth = [&palette](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    // Surfaces like this one take the same colour twice, so disabling a widget shows in its text
    // rather than behind it; Button and Highlight do change.
    setBoth(QPalette::Window, ZRPalette::panel(), ZRPalette::panel());
    setBoth(QPalette::WindowText, ZRPalette::textPrimary(), ZRPalette::textDisabled());
    setBoth(QPalette::Base, ZRPalette::base(), ZRPalette::base());
    setBoth(QPalette::AlternateBase, ZRPalette::sheet(), ZRPalette::sheet());
    setBoth(QPalette::ToolTipBase, ZRPalette::raised(), ZRPalette::raised());
    setBoth(QPalette::ToolTipText, ZRPalette::textPrimary(), ZRPalette::textDisabled());
    setBoth(QPalette::PlaceholderText, ZRPalette::textTertiary(), ZRPalette::textDisabled());
    setBoth(QPalette::Text, ZRPalette::textPrimary(), ZRPalette::textDisabled());
    setBoth(QPalette::Button, ZRPalette::control(), ZRPalette::card());
    setBoth(QPalette::ButtonText, ZRPalette::textPrimary(), ZRPalette::textDisabled());
    setBoth(QPalette::BrightText, ZRPalette::danger(), ZRPalette::danger());
    setBoth(QPalette::Light, whiteLevel(0.3), whiteLevel(0.3));
    setBoth(QPalette::Midlight, ZRPalette::controlHover(), ZRPalette::controlHover());
    setBoth(QPalette::Mid, ZRPalette::card(), ZRPalette::card());
    setBoth(QPalette::Dark, ZRPalette::base(), ZRPalette::base());
    setBoth(QPalette::Shadow, whiteLevel(0), whiteLevel(0));
    // A disabled selection drops the accent for the plain control colour, to go with the dimmed
    // text below.
    setBoth(QPalette::Highlight, ZRPalette::accent(), ZRPalette::control());
    setBoth(QPalette::HighlightedText, ZRPalette::accentInk(), ZRPalette::textDisabled());
    setBoth(QPalette::Link, ZRPalette::accent(), ZRPalette::textDisabled());
    setBoth(QPalette::LinkVisited, ZRPalette::accentLight(), ZRPalette::textDisabled());
    return palette;
}

void applyTheme(QApplication& application) {
    installAccessibilityFactory();
    // The factory returns null for a style it does not have; the former style then stays and the
    // palette is still applied. The application takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) application.setStyle(fusion);
    // Comes after the style, because a change of style can bring its own palette.
    application.setPalette(darkPalette());
}

}  // namespace zr::ui::design
