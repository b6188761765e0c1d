#pragma once
// A quit the person asked for ("Выход", the main window's close button, Ctrl+W on it): while a
// batch is busy the window comes forward and the batch question is asked first; without a batch
// the application quits at once. Termination signals bypass it and never ask.
#include <functional>
#include <memory>

#include "app/QuitQuestion.h"
#include "desktop/Window.h"

namespace zr::app {

class QuitRequest {
public:
    // `batchBusy`: whether a batch runs or is paused; `quit`: the quit path.
    QuitRequest(std::function<bool()> batchBusy, QuitQuestion& question, desktop::Window& window,
                std::function<void()> quit)
        : batchBusy_(std::move(batchBusy)), question_(question), window_(window), quit_(std::move(quit)) {}

    // A request while the question is open changes nothing.
    void request();
    bool isAsking() const { return *asking_; }

private:
    std::function<bool()> batchBusy_;
    QuitQuestion& question_;
    desktop::Window& window_;
    std::function<void()> quit_;
    // Shared with the pending answer, which may come after this object is gone.
    std::shared_ptr<bool> asking_ = std::make_shared<bool>(false);
};

}  // namespace zr::app
