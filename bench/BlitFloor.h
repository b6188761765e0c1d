#pragma once
// B, the views' floor: one 1:1 QPainter blit of an opaque image of the drawable's size onto
// another, the median of 30. `now` reads the clock in seconds: the wall clock by default, or
// the thread's processor time on a machine shared with other work.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace zr::bench {

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double blitSeconds(QSize size, const std::function<double()>& now = wallSeconds) {
    QImage source(size, QImage::Format_RGB32);
    source.fill(QColor(90, 120, 150));
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        const double start = now();
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
        painter.end();
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace zr::bench
