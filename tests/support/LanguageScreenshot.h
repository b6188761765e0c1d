#pragma once
// Pictures of views in one interface language, for a person to look at: the widget grabbed once
// pending events are handled, which must hold ink, written as
// <area>-<what>-<ru|en>@<ratio>x.png when ZR_SCREENSHOTS is set; and the runs' names.
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::test {

inline QImage shootInLanguage(QWidget& widget, const QString& area, const QString& what,
                              ui::design::InterfaceLanguage language) {
    processPendingEvents();
    const QImage image = grabbed(widget);
    EXPECT_TRUE(hasInk(image)) << what.toStdString();
    const QString code = language == ui::design::InterfaceLanguage::english ? "en" : "ru";
    saveScreenshot(image, QString("%1-%2-%3@%4x").arg(area, what, code).arg(qRound(widget.devicePixelRatioF())));
    return image;
}

// The name of a test run in a language: "Russian" or "English".
inline std::string languageName(const testing::TestParamInfo<ui::design::InterfaceLanguage>& info) {
    return info.param == ui::design::InterfaceLanguage::english ? "English" : "Russian";
}

}  // namespace zr::test
