#include "desktop/Lane.h"

#include "platform/work/WorkQueue.h"

namespace zr::desktop {

void WorkQueueLane::enqueue(std::stop_token token, std::shared_ptr<Item> item) {
    // The queue reads the token itself; a skipped or abandoned body reaches the completion as
    // CancellationError, the only error a body of run() (noexcept) can leave.
    queue_.submit(
        std::move(token), [item] { item->run(); },
        [item](std::future<void>&& outcome) noexcept {
            try {
                outcome.get();
            } catch (const platform::CancellationError&) {
                item->cancel();
            }
        });
}

}  // namespace zr::desktop
