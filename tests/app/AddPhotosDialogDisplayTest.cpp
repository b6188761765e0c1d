// The Add Photos dialog on a real X server with a window manager: once it is answered, the
// window it opened over is active again and the keyboard is back where it was, so the next Tab
// moves on from there; ten times in a row, a photo chosen by typing its name or the dialog
// cancelled with Escape, as a keyboard user does.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/QtFileDialogs.h"
#include "desktop/FileDialogs.h"
#include "support/EventLoop.h"

namespace zr::app {
namespace {

constexpr std::chrono::seconds bound{20};

QFileDialog* shownDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

bool dialogActive() {
    QFileDialog* dialog = shownDialog();
    return dialog != nullptr && dialog->isActiveWindow();
}

TEST(AddPhotosDialogOnDisplay, TheWindowIsActiveAgainWithTheFocusWhereItWasAfterEachOfTenAdds) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server: run through tests/support/run-on-display.sh";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path photo = std::filesystem::path(folder.path().toStdString()) / "portrait.jpg";
    std::ofstream(photo) << "picture";

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    std::vector<QPushButton*> buttons;
    for (const char* name : {"first", "second", "third"}) {
        buttons.push_back(new QPushButton(name, &window));
        buttons.back()->setObjectName(name);
    }
    for (QPushButton* button : buttons) column->addWidget(button);
    window.resize(480, 320);
    // The window manager may start after the window first shows: shown anew until it is active.
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] {
            window.hide();
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window, 2000);
        },
        bound));
    buttons[0]->setFocus(Qt::TabFocusReason);

    QtFileDialogs dialogs(&window);
    desktop::OpenFilesRequest request;
    request.title = QStringLiteral("Добавить фото");
    request.prompt = QStringLiteral("Добавить");
    request.extensions = {QStringLiteral("jpg"), QStringLiteral("png")};
    request.allowsMany = true;
    request.allowsFolders = true;

    int returned = 0;
    for (int add = 0; add < 10; ++add) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr) << "add " << add;
        std::optional<std::vector<std::filesystem::path>> chosen;
        dialogs.chooseFilesToOpen(request, [&](std::vector<std::filesystem::path> files) { chosen = files; });
        ASSERT_TRUE(zr::test::processEventsUntil([] { return shownDialog() != nullptr; }, bound)) << "add " << add;
        // The window manager may leave a new dialog unfocused when the last input it saw came
        // from an earlier window (these keys are synthetic, so X never stamps them): asked once
        // more, as a click into it would.
        if (!zr::test::processEventsUntil(dialogActive, std::chrono::seconds(5))) shownDialog()->activateWindow();
        ASSERT_TRUE(zr::test::processEventsUntil(dialogActive, bound)) << "add " << add << ": shown, never active";
        QWindow* dialog = shownDialog()->windowHandle();
        const bool cancel = add % 2 == 1;
        if (cancel) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            for (const char typed : photo.string()) QTest::keyClick(dialog, typed);
            QTest::keyClick(dialog, Qt::Key_Return);
        }
        ASSERT_TRUE(zr::test::processEventsUntil([&] { return chosen.has_value(); }, bound)) << "add " << add;
        EXPECT_EQ(*chosen, cancel ? std::vector<std::filesystem::path>{} : std::vector{photo});

        const bool back = zr::test::processEventsUntil(
            [&] { return window.isActiveWindow() && QApplication::focusWidget() == before; }, bound);
        EXPECT_TRUE(back) << "add " << add << ": active " << window.isActiveWindow() << ", focus on "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                          << " instead of " << before->objectName().toStdString();
        if (!back) continue;
        // The next Tab moves on from there.
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        const bool moved = zr::test::processEventsUntil(
            [&] { return QApplication::focusWidget() != nullptr && QApplication::focusWidget() != before; }, bound);
        EXPECT_TRUE(moved) << "add " << add;
        if (moved) ++returned;
    }
    EXPECT_EQ(returned, 10);
}

}  // namespace
}  // namespace zr::app
