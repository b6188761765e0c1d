// The test main of the pixel-loop tests: `--simd=plain|avx2|avx512` caps the vector level, so
// that every shipped path runs on one machine. A level the processor lacks skips every test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/imaging/SimdLevel.h"

namespace {

class UnavailableLevel : public testing::Environment {
public:
    explicit UnavailableLevel(std::string name) : name_(std::move(name)) {}
    void SetUp() override { GTEST_SKIP() << "this processor has no " << name_ << " path"; }

private:
    std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--simd=", 7) != 0) continue;
        const char* name = argv[i] + 7;
        const auto level = zr::imaging::simdLevelNamed(name);
        if (!level) {
            std::fprintf(stderr, "unknown SIMD level %s\n", name);
            return 2;
        }
        if (*level > zr::imaging::detectedSimdLevel()) {
            testing::AddGlobalTestEnvironment(new UnavailableLevel(name));
        } else {
            zr::imaging::capSimdLevel(*level);
        }
    }
    return RUN_ALL_TESTS();
}
