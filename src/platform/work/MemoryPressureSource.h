#pragma once
// Where the caches hear that the system runs short of memory.
#include <functional>
#include <string_view>

namespace zr::work {

enum class MemoryPressure { normal, warning, critical };
std::string_view rawValue(MemoryPressure pressure);

// Reports changes of the system's memory pressure to one handler: a rise to warning or
// critical, and the return to normal. Falling from critical to warning is not reported (the
// relief for the warning is already done).
//
// Thread model: start and stop from any thread but never from inside the handler; the
// handler runs on a thread of the source's own choosing (an application posts it on to its
// main thread). After stop() returns the handler is not called again.
class MemoryPressureSource {
public:
    using Handler = std::function<void(MemoryPressure)>;
    virtual ~MemoryPressureSource() = default;
    // Replaces any earlier handler and begins watching.
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};

}  // namespace zr::work
