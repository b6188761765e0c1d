#include "app/QuitRequest.h"

namespace zr::app {

void QuitRequest::request() {
    if (*asking_) return;
    if (!batchBusy_ || !batchBusy_()) {
        quit_();
        return;
    }
    window_.show();
    *asking_ = true;
    question_.askDuringBatch([asking = std::weak_ptr<bool>(asking_), quit = quit_](bool stopAndQuit) {
        const auto flag = asking.lock();
        if (!flag) return;
        *flag = false;
        // The quit steps cancel the batch before the bridge stops.
        if (stopAndQuit) quit();
    });
}

}  // namespace zr::app
