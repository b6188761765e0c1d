// The scroll reveal: one scroll for the latest token after the delay, no scroll when the frame
// shows or the move is tiny, tall frames by their top, and nothing outside a scroll area.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/SteppedClock.h"
#include "ui/design/ControlClock.h"
#include "ui/design/ScrollReveal.h"

namespace zr::ui::design {
namespace {

using namespace std::chrono_literals;

// A 200-point-high view of a 2000-point column holding one block at a chosen place.
struct RevealRig {
    QScrollArea area;
    QWidget* column = new QWidget;
    QWidget* block;

    // setWidget later hands the column to the scroll area, which deletes it together with its
    // child block, so the two raw pointers own nothing.
    RevealRig(int top, int height) : block(new QWidget(column)) {
        column->setFixedSize(200, 2000);
        block->setGeometry(0, top, 200, height);
        area.setWidget(column);
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.resize(220, 200);
        area.show();
        QApplication::processEvents();
    }
    int top() const { return area.verticalScrollBar()->value(); }
    int viewHeight() const { return area.viewport()->height(); }
};

class ScrollRevealTest : public ::testing::Test {
protected:
    void SetUp() override { setControlClock(&clock); }
    // The clock dies with the fixture, so the pointer to it is taken back before then.
    void TearDown() override { setControlClock(nullptr); }
    test::SteppedClock clock;
};

TEST_F(ScrollRevealTest, TwoTokenChangesWithinTheDelayScrollOnce) {
    RevealRig rig(600, 40);
    ScrollReveal reveal(rig.block, 0, 12, 200ms);
    QSignalSpy moves(rig.area.verticalScrollBar(), &QScrollBar::valueChanged);
    reveal.setToken(1);
    clock.advance(150ms);
    reveal.setToken(2);
    clock.advance(150ms);
    // This is 300 ms after the first token but 150 ms after the second, so nothing has moved yet.
    // The next 50 ms complete the second token's 200 ms.
    EXPECT_EQ(moves.count(), 0);
    clock.advance(50ms);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(rig.top(), 600 + 40 + 12 - rig.viewHeight());  // the bottom edge comes into view
}

TEST_F(ScrollRevealTest, FirstTokenAndVisibleFramesDoNotScroll) {
    RevealRig rig(50, 40);
    ScrollReveal reveal(rig.block, 7, 12, 0ms);
    clock.advance(1s);
    reveal.setToken(7);
    clock.advance(1s);
    // Token 7 was the starting one and is no change. Token 8 is one, but the block with its
    // margins spans 38 to 102 and already fits in the view.
    reveal.setToken(8);
    clock.advance(1s);
    EXPECT_EQ(rig.top(), 0);
}

TEST_F(ScrollRevealTest, MovesOfHalfAPointOrLessAreSkipped) {
    struct Case {
        double margin;
        int top;
    };
    // The block ends 12 points above the view's lower edge, so a margin of 12.5 asks for a move of
    // 0.5, which is skipped, and 12.6 asks for 0.6, which the bar shows as 1.
    for (const Case& c : {Case{12.5, 0}, Case{12.6, 1}}) {
        RevealRig probe(0, 10);
        const int bottom = probe.viewHeight() - 12;
        RevealRig rig(bottom - 40, 40);
        ScrollReveal reveal(rig.block, 0, c.margin, 0ms);
        reveal.setToken(1);
        clock.advance(1ms);
        EXPECT_EQ(rig.top(), c.top) << c.margin;
    }
}

TEST_F(ScrollRevealTest, TallFramesAlignTheirTopAndTheEndLimitsTheScroll) {
    RevealRig tall(500, 400);
    ScrollReveal reveal(tall.block, 0, 12, 0ms);
    reveal.setToken(1);
    clock.advance(1ms);
    // With both margins the frame needs 424 points, more than the view has, so the top wins and
    // stands 12 points below the view's edge.
    EXPECT_EQ(tall.top(), 500 - 12);

    RevealRig end(1980, 20);
    ScrollReveal last(end.block, 0, 12, 0ms);
    last.setToken(1);
    clock.advance(1ms);
    // The block's end plus the margin is 2012, past the column's 2000, so the bar stops at its
    // maximum.
    EXPECT_EQ(end.top(), end.area.verticalScrollBar()->maximum());
}

TEST_F(ScrollRevealTest, OutsideAScrollAreaNothingHappens) {
    QWidget lone;
    auto* block = new QWidget(&lone);
    block->setGeometry(0, 600, 100, 40);
    lone.resize(100, 200);
    lone.show();
    ScrollReveal reveal(block, 0, 12, 0ms);
    reveal.setToken(1);
    clock.advance(1ms);
    EXPECT_FALSE(reveal.isPending());

    RevealRig hidden(600, 40);
    // The first test scrolls for this same block and margin; here the hidden area is what keeps
    // the bar at 0.
    hidden.area.hide();
    ScrollReveal unseen(hidden.block, 0, 12, 0ms);
    unseen.setToken(1);
    clock.advance(1ms);
    EXPECT_EQ(hidden.top(), 0);
}

}  // namespace
}  // namespace zr::ui::design
