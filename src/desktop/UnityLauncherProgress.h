#pragma once
// The launcher port on the launcher-entry signal (com.canonical.Unity.LauncherEntry.Update on
// the session bus) that docks and panels listen to for the application's progress and count.
// Without a bus the calls do nothing, and one line is logged.
#include <QString>

#include <optional>

#include "desktop/LauncherProgress.h"

namespace zr::desktop {

class UnityLauncherProgress final : public LauncherProgress {
public:
    static constexpr const char* applicationURI = "application://zorvika-davurod.desktop";

    void setProgress(std::optional<double> fraction) override;
    void setCount(std::optional<long long> count) override;

private:
    void publish();

    std::optional<double> progress_;
    std::optional<long long> count_;
    bool reportedMissingBus_ = false;
};

}  // namespace zr::desktop
