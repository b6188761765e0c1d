/*
 * Checks which key presses a GalleryKeyMonitor hands to its handler and which still reach the
 * focused text field. Keys are sent to a line edit beside the watched view, not to the view
 * itself. The handler records each key in a list and returns a flag the test can change, while the
 * field's returnPressed signal and text show what got through. The cases cover modifiers, other
 * windows, a view in a popup, and a view that is hidden or deleted.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "ui/presets/GalleryKeyMonitor.h"

namespace zr::ui::presets {
namespace {

// A window with a focused text field and the watched view beside it.
class GalleryKeyMonitorTest : public testing::Test {
protected:
    // Declared first because the field and the view are created as its children. Qt deletes them
    // along with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = new QLineEdit(window.get());
    QWidget* view = new QWidget(window.get());
    GalleryKeyMonitor* monitor = new GalleryKeyMonitor(view);
    std::vector<GalleryKey> seen;
    // What the handler returns: true swallows the key, false passes it on to the field.
    bool answer = true;

    void SetUp() override {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(field);
        layout->addWidget(view);
        monitor->setHandler([this](GalleryKey key) {
            seen.push_back(key);
            return answer;
        });
        window->show();
        window->activateWindow();
        field->setFocus();
        zr::test::processPendingEvents();
    }
};

TEST_F(GalleryKeyMonitorTest, ArrowsReturnAndEnterAreGalleryKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Empty when the handler must not be called at all. Shift leaves an arrow a gallery key,
        // while Control, Alt and Meta do not.
        std::optional<GalleryKey> expected;
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, GalleryKey::up},
        {Qt::Key_Down, Qt::NoModifier, GalleryKey::down},
        {Qt::Key_Down, Qt::ShiftModifier, GalleryKey::down},
        {Qt::Key_Return, Qt::NoModifier, GalleryKey::choose},
        {Qt::Key_Enter, Qt::KeypadModifier, GalleryKey::choose},
        {Qt::Key_Return, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Down, Qt::AltModifier, std::nullopt},
        {Qt::Key_Up, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Up, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        seen.clear();
        QTest::keyClick(field, Qt::Key(c.key), c.modifiers);
        if (c.expected)
            EXPECT_EQ(seen, std::vector<GalleryKey>{*c.expected}) << c.key;
        else
            EXPECT_TRUE(seen.empty()) << c.key;
    }
}

TEST_F(GalleryKeyMonitorTest, OnlyATrueAnswerSwallowsTheKey) {
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    QTest::keyClick(field, Qt::Key_Return);
    // The handler answered true, so the field never saw this Return.
    EXPECT_EQ(returns.count(), 0);
    answer = false;
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    // Passed on, the key is not offered again on its way up to the parents.
    EXPECT_EQ(seen.size(), 2u);
    // Letters go to the field and never to the handler.
    seen.clear();
    // Sent as key events with their own text, because QTest's typing helpers take only ASCII
    // characters.
    for (const QChar letter : QStringLiteral("ёлка"))
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key(letter.toUpper().unicode()), QString(letter), Qt::NoModifier);
    EXPECT_EQ(field->text(), "ёлка");
    EXPECT_TRUE(seen.empty());
}

TEST_F(GalleryKeyMonitorTest, KeysOfAnotherWindowAreNotTheGallerys) {
    QWidget settings;
    auto* other = new QLineEdit(&settings);
    settings.show();
    zr::test::processPendingEvents();
    // The key must do its normal work in the other window as well as stay out of the handler.
    QSignalSpy returns(other, &QLineEdit::returnPressed);
    QTest::keyClick(other, Qt::Key_Return);
    QTest::keyClick(other, Qt::Key_Down);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(GalleryKeyMonitorTest, KeysOfTheParentWindowAreTheGallerys) {
    // The gallery in a popup window of its own, above the window that opened it.
    auto* popup = new QWidget(window.get(), Qt::Tool);
    auto* gallery = new QWidget(popup);
    auto* popupMonitor = new GalleryKeyMonitor(gallery);
    std::vector<GalleryKey> popupKeys;
    popupMonitor->setHandler([&](GalleryKey key) {
        popupKeys.push_back(key);
        return true;
    });
    popup->show();
    zr::test::processPendingEvents();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(popupKeys, std::vector<GalleryKey>{GalleryKey::up});
}

TEST_F(GalleryKeyMonitorTest, NothingIsSwallowedOnceTheViewHidesOrGoesAway) {
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    view->hide();
    EXPECT_FALSE(monitor->isInstalled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_TRUE(seen.empty());
    view->show();
    // Showing the view again is enough to resume watching, with the same handler.
    EXPECT_TRUE(monitor->isInstalled());
    QTest::keyClick(field, Qt::Key_Return);
    // Still 1, because this Return was swallowed.
    EXPECT_EQ(returns.count(), 1);
    // After the view is deleted, the next Return has to reach the field, raising the count to 2.
    delete view;
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 2);
}

}  // namespace
}  // namespace zr::ui::presets
