#pragma once
// A banner appearing with animations stepped: it slides open from nothing to its height while it
// fades in, what stands below it moving along, and rests at its height without an effect.
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/SteppedMotion.h"

namespace zr::test {

// Takes `banner` (hidden, made with `new`) into a column over a filler; `reveal` makes it appear.
inline void expectSlidesIn(QWidget* banner, int fullHeight, const std::function<void()>& reveal) {
    using namespace std::chrono_literals;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner->setParent(&column);
    auto* below = new QWidget(&column);
    layout->addWidget(banner);
    layout->addWidget(below, 1);
    column.resize(900, 300);
    column.show();
    ASSERT_TRUE(banner->isHidden());

    SteppedMotion animations;
    reveal();
    animations.advance(0ms);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_LT(banner->height(), 5);
    animations.advance(60ms);
    const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(banner->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->opacity(), 0.2);
    EXPECT_LT(fade->opacity(), 0.9);
    EXPECT_GT(banner->height(), fullHeight / 5);
    EXPECT_LT(banner->height(), fullHeight - 4);
    EXPECT_EQ(below->y(), banner->height()) << "what stands below moves with the slide";
    animations.advance(200ms);
    EXPECT_EQ(banner->height(), fullHeight);
    EXPECT_EQ(banner->graphicsEffect(), nullptr);
    EXPECT_EQ(below->y(), fullHeight);
}

}  // namespace zr::test
