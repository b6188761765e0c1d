#pragma once
// Port: keeps the computer from sleeping while long work runs.
#include <QString>

#include <memory>

namespace zr::desktop {

class SleepInhibitor {
public:
    // Sleep stays held off while the object lives.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~SleepInhibitor() = default;
    // Never fails: without a desktop that listens, the hold simply does nothing.
    virtual std::unique_ptr<Hold> holdOffSleep(const QString& reason) = 0;
};

}  // namespace zr::desktop
