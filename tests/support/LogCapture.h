#pragma once
// The engine log lines written while a capture lives (the ring is process-wide).
#include <string>
#include <vector>

#include "engine/DavurodEngine.h"

namespace zr::engine::test {

class LogCapture {
public:
    LogCapture()
        : marker_("log capture " + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + " " +
                  std::to_string(counter()++)) {
        logLine(marker_);
    }
    // Lines logged after the capture began (at most 23 fit in the ring).
    std::vector<std::string> lines() const {
        auto all = recentLog();
        for (std::size_t i = all.size(); i-- > 0;) {
            if (all[i] == marker_) return {all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end()};
        }
        return all;
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::string marker_;
};

}  // namespace zr::engine::test
