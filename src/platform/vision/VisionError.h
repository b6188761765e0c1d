#pragma once
// The one error face detection and person segmentation throw; detection callers turn it into
// fewer results, never into a failure of the photograph.
#include <stdexcept>
#include <string>

namespace zr::vision {

class VisionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the messages of the vision libraries go (the engine log in the program). Until one is
// set, messages are dropped. Any thread.
using VisionLogSink = void (*)(const std::string& line);
void setVisionLogSink(VisionLogSink sink);
void visionLog(const std::string& line);

} // namespace zr::vision
