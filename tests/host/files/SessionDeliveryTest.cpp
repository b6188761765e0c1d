/*
 * Drives the decision whether a session must be handed to the application again, from the process
 * ids seen at each poll. A new set sharing no id with those seen before means a restart, and an
 * empty set has to last three seconds. Both lead to the same count, which stops at two. The object
 * remembers earlier polls, so calls must come in time order.
 */
#include "host/files/SessionDelivery.h"

#include <gtest/gtest.h>

namespace zr::host {
namespace {

// Times are passed in, so no test has to wait. Quarter seconds added to this value stay exact.
constexpr double t0 = 1'800'000'000.0;

TEST(SessionDelivery, TheSameProcessRunningNeverCallsForAnotherDelivery) {
    SessionDelivery delivery;
    for (int poll = 0; poll < 50; ++poll) EXPECT_FALSE(delivery.shouldRedeliver({100}, t0 + poll * 0.25));
    EXPECT_EQ(delivery.redeliveries, 0);
}

TEST(SessionDelivery, ARestartedApplicationGetsTheSessionOnceMore) {
    SessionDelivery delivery;
    EXPECT_FALSE(delivery.shouldRedeliver({100}, t0));
    // The sets {100} and {200} have no id in common, so this is a restart, reported at once
    // without the three-second wait.
    EXPECT_TRUE(delivery.shouldRedeliver({200}, t0 + 0.25));
    EXPECT_EQ(delivery.redeliveries, 1);
    EXPECT_FALSE(delivery.shouldRedeliver({200}, t0 + 0.5));
    // One of the processes seen before still runs: no restart.
    EXPECT_FALSE(delivery.shouldRedeliver({200, 300}, t0 + 0.75));
    EXPECT_EQ(delivery.redeliveries, 1);
}

TEST(SessionDelivery, AnAbsenceOfThreeSecondsCallsForAnotherDelivery) {
    SessionDelivery delivery;
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 2.9));
    // Exactly three seconds is enough; the limit itself is included.
    EXPECT_TRUE(delivery.shouldRedeliver({}, t0 + 3.0));
    EXPECT_EQ(delivery.redeliveries, 1);
    EXPECT_FALSE(delivery.missingSince.has_value());
    // The absence is counted afresh from the next poll.
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 3.25));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 6.0));
    // Counted from the poll at 3.25: at 6.0 only 2.75 seconds have passed, at 6.25 exactly three.
    EXPECT_TRUE(delivery.shouldRedeliver({}, t0 + 6.25));
    EXPECT_EQ(delivery.redeliveries, 2);
}

TEST(SessionDelivery, AnApplicationThatAppearsForgetsTheAbsence) {
    SessionDelivery delivery;
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0));
    EXPECT_FALSE(delivery.shouldRedeliver({100}, t0 + 2.0));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 2.5));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 5.0));  // 2.5 s since it went
    EXPECT_TRUE(delivery.shouldRedeliver({}, t0 + 5.5));
}

TEST(SessionDelivery, NeverMoreThanTwoRedeliveries) {
    SessionDelivery delivery;
    delivery.shouldRedeliver({100}, t0);
    EXPECT_TRUE(delivery.shouldRedeliver({200}, t0 + 1));
    EXPECT_TRUE(delivery.shouldRedeliver({300}, t0 + 2));
    // A third restart would qualify, but two redeliveries are used up; the long absence below is
    // refused for the same reason.
    EXPECT_FALSE(delivery.shouldRedeliver({400}, t0 + 3));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 4));
    EXPECT_FALSE(delivery.shouldRedeliver({}, t0 + 100));
    EXPECT_EQ(delivery.redeliveries, 2);
}

}  // namespace
}  // namespace zr::host
