#include "cli/ProcessRun.h"

#include "engine/DavurodEngine.h"

namespace zr::cli {

int runImages(const CommandLineRequest&, const PrintLine& print) {
    if (!engine::DavurodEngine::shared()) {
        print("ERROR engine");
        return 4;
    }
    print("ERROR the process run is not part of this build");
    return 1;
}

}  // namespace zr::cli
