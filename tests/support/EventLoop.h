#pragma once
// Runs the test program's event loop until a condition holds, in short polls with a generous
// upper bound (machines under load may be slow; nothing here measures time).
#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace zr::test {

template <class Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs what is already queued (deliveries posted before the call included).
inline void processPendingEvents() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

}  // namespace zr::test
