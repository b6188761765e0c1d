#pragma once
// The whole inspector column over a workspace model on fakes: stored preferences set before it
// is made, stand-in sessions of a chosen analysis, questions recorded instead of asked.
#include <QApplication>
#include <QLabel>

#include <memory>

#include "support/EventLoop.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/ControlClock.h"
#include "ui/toolcolumn/ToolColumnView.h"
#include "ui/presets/RecordingQuestions.h"

namespace zr::ui::toolcolumn::test {

class ColumnFixture : public workspace::test::WorkspaceModelFixture {
protected:
    presets::test::RecordingQuestions questions;
    // Off: the column's window asks through real message boxes.
    bool recordQuestions = true;
    std::unique_ptr<QWidget> window;
    ToolColumnView* view = nullptr;
    // What the stand-in sessions report of their analysis.
    workspace::OpenSession analysis{nullptr, 600, 400, 2, true, false};

    void SetUp() override {
        design::setControlClock(&clock);
        make();
        workspace::WorkspaceSeams seams;
        seams.openPhoto = [this](const workspace::PhotoItem& photo, std::int64_t generation,
                                 std::shared_ptr<session::SessionSnapshot> snapshot) {
            opens.push_back({photo.id, generation, snapshot});
            if (sessionWidth > 0) model->installOpenSession(analysis);
        };
        seams.startBuild = [this] { ++builds; };
        model->setSeams(std::move(seams));
    }
    void TearDown() override {
        window.reset();
        design::setControlClock(nullptr);
    }
    ToolColumnView& column(ToolColumnView::Setup setup = {}) {
        setup.defaults = &defaults;
        if (recordQuestions) setup.questions = &questions;
        window = std::make_unique<QWidget>();
        view = new ToolColumnView(*model, std::move(setup), window.get());
        view->setGeometry(0, 0, ToolColumnView::columnWidth, 900);
        window->resize(ToolColumnView::columnWidth, 900);
        window->show();
        zr::test::processPendingEvents();
        return *view;
    }
    // `count` photographs added; the first selected and opened unless told not to.
    void photos(int count, bool open = true) {
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < count; ++i) files.push_back(photoFile("p" + std::to_string(i) + ".png"));
        const double width = sessionWidth;
        if (!open) sessionWidth = 0;
        addAndSettle(files);
        model->selectPhoto(ids()[0]);
        sessionWidth = width;
        zr::test::processPendingEvents();
    }
    void settle() { zr::test::processPendingEvents(); }
};

}  // namespace zr::ui::toolcolumn::test
