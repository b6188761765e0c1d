#pragma once
// A feedback centre on fakes with its sheet on screen, whose files are read and pictures decoded
// on a manual lane, and small pictures to attach.
#include <QBuffer>
#include <QImage>

#include <memory>

#include "feedback/CentreFixture.h"
#include "support/EventLoop.h"
#include "support/ManualLane.h"
#include "ui/feedback/FeedbackSheet.h"

namespace zr::ui::feedback::test {

// A JPEG of the given size: the left half red, the right half blue.
inline std::string jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "JPEG", 95);
    return bytes.toStdString();
}

// An attachment with its own id (ids tell attachments of the same name apart).
inline zr::feedback::FeedbackAttachment item(std::string name, std::string data, std::string type, int id) {
    auto made = zr::feedback::test::attachment(std::move(name), std::move(data), std::move(type));
    made.id = "00000000-0000-0000-0000-" + std::string(12 - std::to_string(id).size(), '0') + std::to_string(id);
    return made;
}

// A PNG image of 20 × 20 pixels.
inline QByteArray pngBytes() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

struct SheetRig {
    zr::feedback::test::CentreFixture fixture;
    zr::test::ManualLane lane;
    std::unique_ptr<FeedbackSheet> sheet;

    SheetRig() {
        fixture.attach();
        fixture.centre->setPresented(true);
        sheet = std::make_unique<FeedbackSheet>(*fixture.centre, lane);
        sheet->show();
        zr::test::processPendingEvents();
    }
    zr::feedback::FeedbackCenter& centre() { return *fixture.centre; }
    // Runs what waits on the lane, and what that asks for, and takes what it hands back.
    void settle() {
        zr::test::processPendingEvents();
        while (lane.waitingCount() > 0) {
            lane.runAll();
            zr::test::processPendingEvents();
        }
    }
};

}  // namespace zr::ui::feedback::test
