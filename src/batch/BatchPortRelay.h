#pragma once
// The workspace is made before its batch controller, which needs the workspace: the workspace
// is given this relay as its batch port, and the relay is pointed at the controller once it
// exists. Without a controller it answers as no batch would.
#include <string>

#include "batch/BatchController.h"
#include "workspace/WorkspacePorts.h"

namespace zr::batch {

class BatchPortRelay final : public workspace::BatchPort {
public:
    void setController(BatchController* controller) { controller_ = controller; }

    bool isBusy() const override { return controller_ && controller_->isBusy(); }
    void cancel() override {
        if (controller_) controller_->cancel();
    }
    void startReplacingOriginals() override {
        if (controller_) controller_->startReplacingOriginals();
    }
    void forgetSourcePreset(const std::string& presetID) override {
        if (controller_) controller_->forgetSourcePreset(presetID);
    }

private:
    BatchController* controller_ = nullptr;
};

}  // namespace zr::batch
