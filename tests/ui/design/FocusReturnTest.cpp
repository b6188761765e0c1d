// The keyboard after a dialog over a window: back on the control that had it and the window
// active, or on the window itself when that control went meanwhile, never on a hidden one.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "ui/design/FocusReturn.h"

namespace zr::ui::design {
namespace {

struct Rig {
    QWidget window;
    QPushButton* first;
    QPushButton* opener;
    QDialog* dialog;

    Rig() {
        auto* column = new QVBoxLayout(&window);
        first = new QPushButton(QStringLiteral("first"), &window);
        opener = new QPushButton(QStringLiteral("opener"), &window);
        column->addWidget(first);
        column->addWidget(opener);
        window.show();
        window.activateWindow();
        opener->setFocus(Qt::TabFocusReason);
        dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        returnFocusAfter(*dialog, &window);
        dialog->open();
        dialog->activateWindow();
        settle();
    }
    static void settle() { zr::test::processPendingEvents(); }
};

TEST(FocusReturn, TheControlThatOpenedADialogHasTheKeyboardAgainOnceItCloses) {
    for (const bool accepted : {true, false}) {
        Rig rig;
        ASSERT_EQ(QApplication::activeWindow(), rig.dialog);
        if (accepted) {
            rig.dialog->accept();
        } else {
            rig.dialog->reject();
        }
        zr::test::processEventsUntil([&] { return QApplication::focusWidget() == rig.opener; },
                                     std::chrono::seconds(2));
        EXPECT_EQ(QApplication::activeWindow(), &rig.window) << accepted;
        EXPECT_EQ(QApplication::focusWidget(), rig.opener) << accepted;
    }
}

// Adding the first photos removes the button that asked for them: the window keeps the keyboard.
TEST(FocusReturn, WhenTheOpenerWentOrHidTheWindowHoldsTheKeyboard) {
    for (const bool removed : {true, false}) {
        Rig rig;
        if (removed) {
            delete rig.opener;
        } else {
            rig.opener->hide();
        }
        rig.dialog->accept();
        zr::test::processEventsUntil([&] { return QApplication::activeWindow() == &rig.window; },
                                     std::chrono::seconds(2));
        EXPECT_EQ(QApplication::activeWindow(), &rig.window) << removed;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << removed;
        EXPECT_TRUE(focus->isVisible()) << removed;
    }
}

}  // namespace
}  // namespace zr::ui::design
