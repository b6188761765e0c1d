// The photo keys of the editor's window: which key presses step through the photographs, which
// reach the canvas and which pass, by modifiers, focused widget and open dialogs or popups.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#include "CanvasInputFixture.h"
#include "ui/canvas/PhotoKeys.h"
#include "ui/design/ZRSurfaceView.h"

namespace zr::ui::canvas::test {
namespace {

using Kind = CanvasKey::Kind;

// Where the keyboard focus sits before a case's key is sent. keyboardSlider and pressedSlider use
// the same widget and differ only in the focus reason, Tab or mouse.
enum class Focus { none, canvas, field, keyboardSlider, pressedSlider, spin, editableCombo };
// What is open over the window when the key arrives: nothing, a modal QDialog or a QMenu.
enum class Sheet { none, modal, popup };

// One real window holds a PhotoKeys and the widgets that compete with it for keys. The tests send
// keys to the window, then read the two recorded lists to see where each key ended up.
class PhotoKeysTest : public testing::Test {
protected:
    // The lane, clock and source are declared before the window, so they are destroyed after it
    // and after the canvas it owns.
    zr::test::ManualLane lane;
    zr::test::SteppedClock clock;
    FakeCanvasSource source;
    QWidget window;
    // The window is the parent of these widgets and deletes them, so the fixture keeps plain
    // pointers.
    PhotoKeys* photoKeys = nullptr;
    CanvasView* canvas = nullptr;
    QLineEdit* field = nullptr;
    design::ZRSurfaceView* slider = nullptr;
    QSpinBox* spin = nullptr;
    QComboBox* combo = nullptr;
    // Offsets from PhotoKeys::stepped, in order: -1 for the left arrow, 1 for the right.
    std::vector<int> steps;
    // Filled from the canvas's own signal, not from PhotoKeys, so an entry shows that the key got
    // as far as the canvas.
    std::vector<CanvasKey> keys;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        photoKeys = new PhotoKeys(&window);
        canvas = new CanvasView(lane, clock, &window);
        canvas->setMinimumSize(400, 300);
        canvas->setProvider(&source);
        canvas->setDecisionMapSource(&source);
        field = new QLineEdit(&window);
        slider = new design::ZRSurfaceView(&window);
        slider->setSurface(design::ZRSurface{});
        slider->setMinimumSize(100, 20);
        spin = new QSpinBox(&window);
        combo = new QComboBox(&window);
        combo->setEditable(true);
        // PhotoKeys stays out of the layout, which is why its geometry is set by hand below, under
        // the other widgets.
        for (QWidget* w : std::initializer_list<QWidget*>{canvas, field, slider, spin, combo}) layout->addWidget(w);
        photoKeys->setGeometry(window.rect());
        photoKeys->lower();
        QObject::connect(photoKeys, &PhotoKeys::stepped, [this](int offset) { steps.push_back(offset); });
        // The canvas is looked up through a callback, which lets a test swap it without rebuilding
        // the window.
        photoKeys->setCanvas([this] { return canvas; });
        QObject::connect(canvas, &CanvasView::keyActed, [this](const CanvasKey& key) { keys.push_back(key); });
        window.show();
        window.activateWindow();
        // Focus changes take effect only in an active window, and activation arrives through the
        // event loop.
        zr::test::processEventsUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(2));
    }

    void focusOn(Focus focus) {
        // Setting focus on a widget that already has it sends no new focus event. Without this
        // clearing, going from keyboardSlider to pressedSlider would keep the Tab reason. It also
        // makes Focus::none mean that no widget has focus.
        if (QWidget* now = QApplication::focusWidget()) now->clearFocus();
        switch (focus) {
            case Focus::none:
                break;
            case Focus::canvas:
                canvas->setFocus(Qt::MouseFocusReason);
                break;
            case Focus::field:
                field->setFocus(Qt::MouseFocusReason);
                break;
            case Focus::keyboardSlider:
                slider->setFocus(Qt::TabFocusReason);
                break;
            case Focus::pressedSlider:
                slider->setFocus(Qt::MouseFocusReason);
                break;
            case Focus::spin:
                spin->setFocus(Qt::MouseFocusReason);
                break;
            case Focus::editableCombo:
                combo->setFocus(Qt::MouseFocusReason);
                break;
        }
        zr::test::processPendingEvents();
    }

    // The events go to the window's handle, not to a widget, so Qt picks the receiver from the
    // focus and any open dialog or popup. The release keeps a key from staying down into the next
    // case.
    void type(Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
        QTest::sendKeyEvent(QTest::Press, window.windowHandle(), code, text, modifiers);
        QTest::sendKeyEvent(QTest::Release, window.windowHandle(), code, text, modifiers);
    }
};

TEST_F(PhotoKeysTest, KeysStepReachTheCanvasOrPassByFocusModifiersAndSheets) {
    ASSERT_TRUE(photoKeys->watching());
    // An empty step or canvasKey means that nothing of that sort may be recorded; with both empty
    // the key has to pass.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key code;
        QString text;
        Focus focus;
        Sheet sheet;
        bool brush;
        std::optional<int> step;
        std::optional<Kind> canvasKey;
    };
    // Qt's codes for letter keys are the Unicode values of the capitals: н is U+043D, its capital
    // U+041D, so the code is 0x041D.
    const auto cyrillic = [](char16_t letter) { return Qt::Key(QChar(letter).toUpper().unicode()); };
    // On a Russian layout н, и and х share their keys with Y, B and [, and they are expected to
    // act by that position. Only the kind is compared, so ] and х both expect brushSize although
    // they are different keys.
    const Case cases[] = {
        {"left, no focus", {}, Qt::Key_Left, "", Focus::none, Sheet::none, false, -1, {}},
        {"right, canvas focused", {}, Qt::Key_Right, "", Focus::canvas, Sheet::none, false, 1, {}},
        {"right, pressed slider", {}, Qt::Key_Right, "", Focus::pressedSlider, Sheet::none, false, 1, {}},
        {"left, text field", {}, Qt::Key_Left, "", Focus::field, Sheet::none, false, {}, {}},
        {"left, spin box", {}, Qt::Key_Left, "", Focus::spin, Sheet::none, false, {}, {}},
        {"left, keyboard slider", {}, Qt::Key_Left, "", Focus::keyboardSlider, Sheet::none, false, {}, {}},
        {"Shift+left", Qt::ShiftModifier, Qt::Key_Left, "", Focus::none, Sheet::none, false, {}, {}},
        {"Alt+right", Qt::AltModifier, Qt::Key_Right, "", Focus::none, Sheet::none, false, {}, {}},
        {"right, modal dialog", {}, Qt::Key_Right, "", Focus::none, Sheet::modal, false, {}, {}},
        {"Shift+Y", Qt::ShiftModifier, Qt::Key_Y, "Y", Focus::none, Sheet::none, false, {}, Kind::toggleSplit},
        {"н", {}, cyrillic(u'н'), "н", Focus::none, Sheet::none, false, {}, Kind::toggleSplit},
        {"y, pressed slider", {}, Qt::Key_Y, "y", Focus::pressedSlider, Sheet::none, false, {}, Kind::toggleSplit},
        {"y, canvas focused", {}, Qt::Key_Y, "y", Focus::canvas, Sheet::none, false, {}, Kind::toggleSplit},
        {"и", {}, cyrillic(u'и'), "и", Focus::none, Sheet::none, false, {}, Kind::toggleBrush},
        {"]", {}, Qt::Key_BracketRight, "]", Focus::none, Sheet::none, false, {}, Kind::brushSize},
        {"х", {}, cyrillic(u'х'), "х", Focus::none, Sheet::none, false, {}, Kind::brushSize},
        {"Escape, brush on", {}, Qt::Key_Escape, "\x1b", Focus::none, Sheet::none, true, {}, Kind::exitBrush},
        {"Escape, brush off", {}, Qt::Key_Escape, "\x1b", Focus::none, Sheet::none, false, {}, {}},
        {"y, text field", {}, Qt::Key_Y, "y", Focus::field, Sheet::none, false, {}, {}},
        {"y, keyboard slider", {}, Qt::Key_Y, "y", Focus::keyboardSlider, Sheet::none, false, {}, {}},
        {"y, editable combo", {}, Qt::Key_Y, "y", Focus::editableCombo, Sheet::none, false, {}, {}},
        {"Ctrl+y", Qt::ControlModifier, Qt::Key_Y, "y", Focus::none, Sheet::none, false, {}, {}},
        {"y, popup", {}, Qt::Key_Y, "y", Focus::none, Sheet::popup, false, {}, {}},
        {"q", {}, Qt::Key_Q, "q", Focus::none, Sheet::none, false, {}, {}},
    };
    for (const Case& c : cases) {
        steps.clear();
        keys.clear();
        // Set for each case because the canvas is shared: the brush turned on for one Escape case
        // must be off for the next.
        canvas->setBrushActive(c.brush);
        // Closing a dialog may leave the window inactive: focus events need it active.
        window.activateWindow();
        zr::test::processEventsUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(2));
        focusOn(c.focus);
        // If the slider did not take this focus as keyboard focus, the case would only repeat the
        // pressed one.
        if (c.focus == Focus::keyboardSlider) {
            ASSERT_TRUE(slider->keyboardFocus()) << c.name;
        }
        // Owned by the iteration, so each sheet is gone before the next case, even when an ASSERT
        // returns early. Deleting a child also takes it off its parent, so the window does not
        // delete it again.
        std::unique_ptr<QDialog> dialog;
        std::unique_ptr<QMenu> menu;
        if (c.sheet == Sheet::modal) {
            dialog = std::make_unique<QDialog>(&window);
            dialog->setModal(true);
            // show() returns at once, where exec() would wait in its own loop and the key would
            // never be sent.
            dialog->show();
        } else if (c.sheet == Sheet::popup) {
            menu = std::make_unique<QMenu>(&window);
            menu->addAction(QStringLiteral("—"));
            menu->popup(window.mapToGlobal(QPoint(10, 10)));
        }
        zr::test::processPendingEvents();
        type(c.code, c.text, c.modifiers);
        if (c.step) {
            EXPECT_EQ(steps, std::vector{*c.step}) << c.name;
        } else {
            EXPECT_TRUE(steps.empty()) << c.name;
        }
        if (c.canvasKey) {
            // Stops the test here when the list is empty, since keys[0] is read next.
            ASSERT_EQ(keys.size(), 1u) << c.name;
            EXPECT_EQ(keys[0].kind, *c.canvasKey) << c.name;
        } else {
            EXPECT_TRUE(keys.empty()) << c.name;
        }
        if (menu) menu->close();
        if (dialog) dialog->close();
        zr::test::processPendingEvents();
    }
    // What passed reached the focused field: the letters were typed, nothing else was.
    EXPECT_EQ(field->text(), QStringLiteral("y"));
}

// A held key repeats, and the repeats must neither start the hold again nor end it.
TEST_F(PhotoKeysTest, ASpaceHeldAnywhereShowsTheOriginalUntilReleased) {
    focusOn(Focus::none);
    QTest::sendKeyEvent(QTest::Press, window.windowHandle(), Qt::Key_Space, QStringLiteral(" "), {});
    // The last argument marks these three events as auto-repeat. Taking the repeated release for a
    // real one would add a holdOriginal(false) and a second holdOriginal(true) to the list.
    QTest::simulateEvent(window.windowHandle(), true, Qt::Key_Space, {}, QStringLiteral(" "), true);
    QTest::simulateEvent(window.windowHandle(), false, Qt::Key_Space, {}, QStringLiteral(" "), true);
    QTest::simulateEvent(window.windowHandle(), true, Qt::Key_Space, {}, QStringLiteral(" "), true);
    EXPECT_EQ(keys, std::vector{CanvasKey::holdOriginal(true)});
    EXPECT_TRUE(canvas->holdingOriginal());
    // This release is not a repeat, so it ends the hold.
    QTest::sendKeyEvent(QTest::Release, window.windowHandle(), Qt::Key_Space, QStringLiteral(" "), {});
    EXPECT_EQ(keys, (std::vector{CanvasKey::holdOriginal(true), CanvasKey::holdOriginal(false)}));
    EXPECT_FALSE(canvas->holdingOriginal());
}

TEST_F(PhotoKeysTest, NothingIsRoutedWhileHiddenOrWithoutACanvasInTheWindow) {
    focusOn(Focus::none);
    // Without a canvas the letter goes nowhere, but the arrow still steps, since stepping needs no
    // canvas.
    photoKeys->setCanvas([] { return nullptr; });
    type(Qt::Key_Y, QStringLiteral("y"));
    EXPECT_TRUE(keys.empty());
    type(Qt::Key_Left, QString());
    EXPECT_EQ(steps, std::vector{-1});

    // Built without a parent, this canvas is a window of its own.
    CanvasView elsewhere(lane, clock);
    photoKeys->setCanvas([&] { return &elsewhere; });
    type(Qt::Key_Y, QStringLiteral("y"));
    EXPECT_TRUE(keys.empty());

    // Replaces the callback that refers to the local canvas before that canvas is destroyed at the
    // end of the test.
    photoKeys->setCanvas([this] { return canvas; });
    photoKeys->hide();
    EXPECT_FALSE(photoKeys->watching());
    // Drops the -1 recorded earlier, so the check below sees only what arrives while hidden.
    steps.clear();
    type(Qt::Key_Left, QString());
    type(Qt::Key_Y, QStringLiteral("y"));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(keys.empty());
    // Showing it again is enough to resume routing; the callback set before hiding still holds.
    photoKeys->show();
    type(Qt::Key_Y, QStringLiteral("y"));
    EXPECT_EQ(keys.size(), 1u);
}

}  // namespace
}  // namespace zr::ui::canvas::test
