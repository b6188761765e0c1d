// The input port's filter on the application object.
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "desktop/QtInputActivity.h"

namespace zr::desktop {
namespace {

TEST(QtInputActivity, InputReachesEveryWatcherOnceAndOtherEventsNone) {
    QtInputActivity activity;
    int first = 0;
    int second = 0;
    auto watchFirst = activity.watch([&] { ++first; });
    auto watchSecond = activity.watch([&] { ++second; });
    QObject window;
    QObject* target = new QObject(&window);
    for (const auto type : {QEvent::KeyPress, QEvent::MouseButtonPress, QEvent::Wheel, QEvent::TabletMove}) {
        QEvent event(type);
        QCoreApplication::sendEvent(target, &event);
        // Delivered again to the parent, as on its way up: still one input.
        QCoreApplication::sendEvent(&window, &event);
    }
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
    // One event object used again for the next input to the same receiver counts again.
    QEvent move(QEvent::MouseMove);
    QCoreApplication::sendEvent(target, &move);
    QCoreApplication::sendEvent(target, &move);
    EXPECT_EQ(first, 6);
    for (const auto type : {QEvent::Timer, QEvent::Paint, QEvent::Enter}) {
        QEvent event(type);
        QCoreApplication::sendEvent(target, &event);
    }
    EXPECT_EQ(first, 6);

    watchFirst.reset();
    QEvent key(QEvent::KeyRelease);
    QCoreApplication::sendEvent(target, &key);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(second, 7);
}

}  // namespace
}  // namespace zr::desktop
