/*
 * Both overrides note the request under the lock before they throw or answer, so a planted failure
 * still shows up in calls() or segmentSizes(). The lock covers those records; the public canned
 * fields are set without it, so a test fills them before other threads start detecting.
 */
#pragma once
// A detector for tests: canned faces per pass, a canned matte, planted failures, and a record
// of what it was asked.
#include <map>
#include <mutex>

#include "platform/vision/FaceDetector.h"
#include "platform/vision/VisionError.h"

namespace zr::vision {

class FakeFaceDetector final : public FaceDetector {
public:
    struct Call {
        DetectionPass pass;
        int width;
        int height;
    };

    std::map<DetectionPass, std::vector<FaceObservation>> faces;  // per pass; missing: none
    std::map<DetectionPass, bool> failing;                        // the pass throws VisionError
    std::optional<PersonMatte> matte;
    bool matteFails = false;

    std::vector<FaceObservation> detectFaces(const RgbBitmap& image, DetectionPass pass) override {
        std::lock_guard guard(lock_);
        calls_.push_back({pass, image.width, image.height});
        // The subscript adds a false entry for a pass nobody planted, so this read changes the map
        // and needs the lock held above.
        if (failing[pass]) throw VisionError("planted detection failure");
        auto it = faces.find(pass);
        // A pass without an entry answers like a photograph without faces, not like a failure.
        return it == faces.end() ? std::vector<FaceObservation>{} : it->second;
    }

    std::optional<PersonMatte> segmentPerson(const RgbBitmap& image, const std::vector<FaceObservation>&) override {
        std::lock_guard guard(lock_);
        segmentSizes_.push_back({image.width, image.height});
        if (matteFails) throw VisionError("planted segmentation failure");
        return matte;
    }

    // Returns a copy, so a test can look through it while other threads go on adding calls.
    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<std::pair<int, int>> segmentSizes() const {
        std::lock_guard guard(lock_);
        return segmentSizes_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<std::pair<int, int>> segmentSizes_;
};

}  // namespace zr::vision
