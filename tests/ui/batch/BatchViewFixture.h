#pragma once
// The batch screen over a real controller and workspace on fakes: questions recorded instead of
// boxes, a file manager that records what it reveals, and a thumbnail cache whose pictures are
// flat colours made without files. The body of an empty list is the editor's empty workspace.
#include <QApplication>
#include <QTest>

#include <cstring>
#include <memory>

#include "RecordingQuestions.h"
#include "session/cache/ThumbnailCache.h"
#include "support/BatchControllerFixture.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "ui/batch/BatchView.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "support/WidgetProbe.h"

namespace zr::ui::batch::test {

// Every picture is a flat grey-blue, so cells show a known colour once loaded.
inline std::optional<engine::RenderedImage> flatPicture(const std::filesystem::path&, int maxPixel) {
    engine::RenderedImage image;
    image.width = std::min(maxPixel, 60);
    image.height = 40;
    image.rowBytes = std::size_t(image.width) * 4;
    auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes * std::size_t(image.height)]);
    for (int i = 0; i < image.width * image.height; ++i) {
        const std::uint8_t pixel[] = {70, 90, 140, 255};
        std::memcpy(buffer.get() + 4 * i, pixel, 4);
    }
    image.pixels = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
    return image;
}

class BatchViewFixture : public zr::batch::test::BatchControllerFixture {
protected:
    presets::test::RecordingQuestions questions;
    zr::test::FakeFileManager files;
    session::ThumbnailCache thumbnails{session::ThumbnailCache::Limits{}, &flatPicture};
    std::unique_ptr<BatchView> view;
    int addPanels = 0;

    ~BatchViewFixture() override { view.reset(); }

    void makeView(int photos, QSize size = {1100, 720}) {
        view.reset();
        makeWithPhotos(photos);
        BatchViewServices services;
        services.fileManager = &files;
        services.thumbnails = &thumbnails;
        services.questions = &questions;
        services.makeEmptyBody = [this] {
            ui::editor::EmptyWorkspaceView::Setup setup;
            setup.thumbnails = &thumbnails;
            auto* empty = new ui::editor::EmptyWorkspaceView(*model, std::move(setup));
            QObject::connect(empty, &ui::editor::EmptyWorkspaceView::addPhotosRequested, [this] { ++addPanels; });
            empty->setObjectName(QStringLiteral("emptyBody"));
            return empty;
        };
        view = std::make_unique<BatchView>(*model, *controller, std::move(services));
        view->resize(size);
        view->show();
        settle();
    }

    // Lets layouts, queued repaints and thumbnail deliveries run.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            zr::test::processPendingEvents();
        }
    }

    // Left-clicks the centre of a widget, or a point of it.
    static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        ASSERT_TRUE(zr::test::clicked(widget, at.value_or(widget->rect().center())));
    }
    // Clicks a control that must be locked, to show the click does nothing.
    static void clickLocked(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        ASSERT_FALSE(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
    }
};

}  // namespace zr::ui::batch::test
