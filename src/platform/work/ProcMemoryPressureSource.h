#pragma once
// Memory pressure on Linux: the kernel's pressure stall information (/proc/pressure/memory)
// and the memory it could hand out without swapping (MemAvailable of /proc/meminfo), read
// every second and judged against thresholds from the machine's physical memory.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/work/MemoryPressureSource.h"

namespace zr::work {

// One line of a pressure file: the share (percent) of wall time in which tasks waited for
// memory, averaged over 10, 60 and 300 s, and the total stall time in microseconds.
struct StallShare {
    double avg10 = 0;
    double avg60 = 0;
    double avg300 = 0;
    std::uint64_t total = 0;
    friend bool operator==(const StallShare&, const StallShare&) = default;
};

// "some": at least one task waited; "full": every runnable task waited at once.
struct PressureStall {
    StallShare some;
    std::optional<StallShare> full;
    friend bool operator==(const PressureStall&, const PressureStall&) = default;
};

// The text of /proc/pressure/memory; nothing when it has no well-formed "some" line.
std::optional<PressureStall> parsePressureStall(std::string_view text);
// MemAvailable of /proc/meminfo's text in bytes; nothing when missing or malformed.
std::optional<std::uint64_t> parseMemAvailable(std::string_view text);

struct MemoryReading {
    std::optional<PressureStall> stall;
    std::optional<std::uint64_t> availableBytes;
};

struct MemoryPressureThresholds {
    // MemAvailable below these is a warning, a critical state.
    std::uint64_t warningAvailable = 0;
    std::uint64_t criticalAvailable = 0;
    // "some" avg10 at or above this (percent) is a warning: tasks already wait for reclaim.
    double warningStall = 10;
    // "full" avg10 at or above this (percent) is critical: the machine is thrashing.
    double criticalStall = 10;

    // 10 % and 5 % of physical memory available; no availability thresholds when unknown (0).
    static MemoryPressureThresholds forPhysicalMemory(std::uint64_t physicalBytes);
};

// The level a reading stands for; what cannot be read counts as calm.
MemoryPressure classifyMemoryPressure(const MemoryReading& reading, const MemoryPressureThresholds& thresholds);

class ProcMemoryPressureSource final : public MemoryPressureSource {
public:
    struct Options {
        std::filesystem::path pressureFile = "/proc/pressure/memory";
        std::filesystem::path meminfoFile = "/proc/meminfo";
        MemoryPressureThresholds thresholds;
        // Zero: no polling thread; readings are taken only by poll().
        std::chrono::milliseconds interval{1000};
        // Readings below the current level needed in a row before it is lowered, so a level
        // does not flicker while the kernel's averages hover at a threshold.
        int calmReadings = 3;
    };

    // The machine's files, thresholds from physicalMemory().
    static Options systemOptions();

    explicit ProcMemoryPressureSource(Options options);
    ~ProcMemoryPressureSource() override;

    // The handler runs on the polling thread (or on the thread that calls poll()).
    void start(Handler handler) override;
    void stop() override;

    // Takes one reading now and reports a change of level; the level it stands at after it.
    // Does nothing but read while the source is not started.
    MemoryPressure poll();
    MemoryReading read() const;

private:
    void pollLoop(std::stop_token stop);
    void stopLocked();

    Options options_;
    std::mutex controlLock_;  // start and stop, one at a time; the polling thread never takes it
    std::mutex lock_;
    std::condition_variable_any wake_;
    Handler handler_;
    bool started_ = false;
    MemoryPressure level_ = MemoryPressure::normal;
    int calmCount_ = 0;
    MemoryPressure calmHighest_ = MemoryPressure::normal;
    std::jthread thread_;
};

}  // namespace zr::work
