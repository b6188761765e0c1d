// The process's workspace tells the thumbnail cache when a photograph's file was written, so the
// cells showing it load the new picture.
#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationWorkspace.h"
#include "session/Runtime.h"
#include "session/cache/ThumbnailCache.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app::test {
namespace {

TEST(ThumbnailRevision, PhotographWrittenInPlaceRaisesItsThumbnailRevision) {
    zr::test::TempHome home;
    zr::test::SteppedClock clock;
    session::Runtime runtime;
    ApplicationWorkspace workspace(runtime, clock);
    const auto file = home.root() / "portrait.jpg";
    std::ofstream(file) << "written";
    auto& cache = session::ThumbnailCache::shared();
    const int before = cache.revision(file);

    workspace.model().markPhotoWritten(QUuid::createUuid(), file, true);
    EXPECT_EQ(cache.revision(file), before + 1);
}

}  // namespace
}  // namespace zr::app::test
