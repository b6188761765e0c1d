#include "platform/TerminationCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace zr::platform {
namespace {

constexpr int kSlots = 64;

// Plain arrays and lock-free flags: the signal handler may read them at any moment.
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a file
    char path[PATH_MAX];
};
Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void removeTemporariesAndEnd(int signalNumber) {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
    // The default action ends the process by this signal.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

PendingTemporary::PendingTemporary(const std::filesystem::path& file) noexcept {
    const std::string& text = file.native();
    if (text.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].state.store(2, std::memory_order_release);
        slot_ = i;
        return;
    }
}

PendingTemporary::~PendingTemporary() {
    if (slot_ >= 0) slots[slot_].state.store(0, std::memory_order_release);
}

void installTerminationCleanup() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    // A closed terminal (SIGHUP) ends a run as SIGTERM does. Any of them arriving while
    // another is handled waits for it.
    const int endings[] = {SIGINT, SIGTERM, SIGHUP};
    for (int ending : endings) sigaddset(&action.sa_mask, ending);
    action.sa_flags = SA_RESETHAND;
    for (int ending : endings) ::sigaction(ending, &action, nullptr);
}

}  // namespace zr::platform
