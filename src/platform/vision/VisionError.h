#pragma once
// The one error face detection and person segmentation throw; detection callers turn it into
// fewer results, never into a failure of the photograph.
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::vision {

class VisionError : public std::runtime_error, public platform::ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char* domain = "ZorvikaDavurod.VisionError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }
};

// Where the messages of the vision libraries go (the engine log in the program). Until one is
// set, messages are dropped. Any thread.
using VisionLogSink = void (*)(const std::string& line);
void setVisionLogSink(VisionLogSink sink);
void visionLog(const std::string& line);

}  // namespace zr::vision
