#include "cli/ProcessRun.h"

namespace zr::cli {

// Retouching comes with the session; until then each photograph fails with its line.
bool processImage(const PhotographJob& job, const PrintLine& print) {
    print("ERROR " + std::to_string(job.index + 1) + "/" + std::to_string(job.count) + " " + job.url.string() +
          " retouching is not part of this build");
    return false;
}

}  // namespace zr::cli
