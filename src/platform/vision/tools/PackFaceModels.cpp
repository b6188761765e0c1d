// Build-time packer: deserialises dlib's face models once and writes the compact form the
// program loads (see detail/CompactModels.h).
// Usage: zr_pack_face_models <shape_predictor_68_face_landmarks.dat> <output folder>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/vision/detail/CompactModels.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <landmark model .dat> <output folder>\n", argv[0]);
        return 2;
    }
    try {
        namespace d = zr::vision::detail;
        const std::filesystem::path out = argv[2];
        std::filesystem::create_directories(out);
        d::writeCompactDetector(dlib::get_frontal_face_detector(), out / d::kDetectorFileName);
        d::writeCompactPredictor(argv[1], out / d::kPredictorFileName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zr_pack_face_models: %s\n", e.what());
        return 1;
    }
    return 0;
}
