#pragma once
// Port: progress and a count shown on the application's launcher entry, where the desktop
// offers one (elsewhere the calls do nothing).
#include <optional>

namespace zr::desktop {

class LauncherProgress {
public:
    virtual ~LauncherProgress() = default;
    // A fraction 0...1; none hides the bar.
    virtual void setProgress(std::optional<double> fraction) = 0;
    // none hides the count.
    virtual void setCount(std::optional<long long> count) = 0;
};

}  // namespace zr::desktop
