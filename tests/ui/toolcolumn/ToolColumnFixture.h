#pragma once
// A workspace on fakes with one photograph open, and a scrolling column 340 pt wide that the
// cards under test stand in; announcements are collected and the controls' delays run on the
// fixture's stepped clock.
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>
#include <vector>

#include "support/EventLoop.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/ControlClock.h"
#include "ui/design/ZRAnnouncer.h"

namespace zr::ui::toolcolumn::test {

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        counts[widget] = 0;
    }
    void clear() {
        for (auto& [widget, count] : counts) count = 0;
    }
    std::map<QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts[watched];
        return false;
    }
};

class ToolColumnFixture : public workspace::test::WorkspaceModelFixture {
protected:
    QScrollArea area;
    QWidget* column = nullptr;
    QVBoxLayout* layout = nullptr;
    std::vector<QString> announcements;
    QMetaObject::Connection listening;

    void SetUp() override {
        make();
        addAndSettle({photoFile("a.png")}, workspace::PhotoItem::Origin::added, true);
        ASSERT_TRUE(model->session());
        SetUpColumn();
    }
    void SetUpColumn() {
        design::setControlClock(&clock);
        column = new QWidget;
        layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(340, 720);
        listening = QObject::connect(&design::ZRAnnouncer::shared(), &design::ZRAnnouncer::announced,
                                     [this](const QString& text) { announcements.push_back(text); });
    }
    void TearDown() override {
        QObject::disconnect(listening);
        design::setControlClock(nullptr);
    }

    workspace::EditorState& editor() { return model->editor(); }
    const settings::DavurodSettings& now() { return model->editor().settings(); }
    // Settings put in place as one step, as a preset would.
    template <class Change>
    void given(Change change) {
        auto settings = now();
        change(settings);
        editor().apply(settings, std::nullopt);
    }
    template <class W>
    W* place(W* widget) {
        layout->addWidget(widget);
        return widget;
    }
    void showColumn() {
        layout->addStretch(1);
        area.show();
        zr::test::processPendingEvents();
    }
    // Lets the edit group close.
    void pause() { clock.advance(workspace::EditorState::groupPause * 2); }
};

}  // namespace zr::ui::toolcolumn::test
