#pragma once
// A workspace on fakes whose photographs open through a fake session backend on a manual lane
// (600 × 400 with two faces unless the test says otherwise), for the editor's views.
#include <QWidget>

#include <memory>
#include <string>

#include "../../workspace/FakeSessionBackend.h"
#include "support/EventLoop.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::ui::editor::test {

class EditorFixture : public workspace::test::WorkspaceModelFixture {
protected:
    workspace::test::MarkingLane marking{interactive};
    std::shared_ptr<workspace::test::FakeSessionBackend> backend =
        std::make_shared<workspace::test::FakeSessionBackend>();

    void SetUp() override {
        auto s = services();
        s.interactiveLane = &marking;
        make(std::move(s));
        model->useSessionBackend(backend);
    }
    // The model goes before the fixture's members its helpers may still use.
    void TearDown() override { model.reset(); }

    void settle() {
        zr::test::processPendingEvents();
        while (interactive.waitingCount() > 0) {
            interactive.runNext();
            zr::test::processPendingEvents();
        }
    }
    // Adds the photographs, selects the first and lets it open.
    void openPhotos(std::initializer_list<std::string> names) {
        std::vector<std::filesystem::path> files;
        for (const auto& name : names) files.push_back(photoFile(name));
        addAndSettle(files, workspace::PhotoItem::Origin::added, true);
        settle();
    }
    // One manual spot, as a dab of the brush would leave.
    void dab(double x = 300, double y = 200) { model->applyBrushMark(settings::BrushMode::remove, x, y, 12); }
};

}  // namespace zr::ui::editor::test
