// The main of test programs that use Qt: one QCoreApplication for the whole program, so that
// queued deliveries and timers have an event loop to run on (tests drive it with
// processEvents).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
