// The header bar over the real workspace model on fakes: its three layouts by width, the batch
// count, the editor's toggles and save button by state, the save button's label, its actions, and
// the window moves from its empty parts only.
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/HeaderBar.h"
#include "ui/design/ZRSymbolButton.h"
#include "app/WindowDragArea.h"
#include "app/WindowMovement.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRSegmentedButton.h"
#include "ui/design/ZRToolGroup.h"
#include "support/WidgetProbe.h"

namespace zr::app::test {
namespace {

using workspace::PhotoItem;
using workspace::WorkspaceMode;

// Counts the requests and moves nothing, so a test can tell a press that reached the empty bar
// from one that a button kept.
class FakeWindowMovement final : public WindowMovement {
public:
    int moves = 0;
    int maximiseToggles = 0;
    void startMove(QWidget&) override { ++moves; }
    void toggleMaximised(QWidget&) override { ++maximiseToggles; }
};

class HeaderBarTest : public workspace::test::WorkspaceModelFixture {
protected:
    // Stands before bar, as do the label map and the counters. The bar is given a pointer to this
    // object and callbacks into the others, and members are destroyed in reverse order, so the bar
    // goes first.
    FakeWindowMovement movement;
    // Stands in for the host sessions, by file. It sends no signal when changed, so a test has to
    // fill it before the step that makes the bar refresh.
    std::map<std::filesystem::path, std::string> hostLabels;
    int adds = 0;
    int feedbacks = 0;
    int settingsOpened = 0;
    std::unique_ptr<HeaderBar> bar;

    // Builds and shows the bar over an empty model. It has to be shown, because isVisible() is
    // false for every child of a hidden window, and 1200 pixels is only a starting width.
    void SetUp() override {
        make();
        HeaderBar::Actions actions;
        actions.hostLabel = [this](const std::filesystem::path& file) -> std::optional<std::string> {
            // Uses find() because operator[] would insert an empty label, and the file would then
            // count as a host's from the first question on.
            const auto found = hostLabels.find(file);
            if (found == hostLabels.end()) return std::nullopt;
            return found->second;
        };
        actions.window = &movement;
        bar = std::make_unique<HeaderBar>(*model, std::move(actions));
        QObject::connect(bar.get(), &HeaderBar::addPhotosRequested, [this] { ++adds; });
        QObject::connect(bar.get(), &HeaderBar::feedbackRequested, [this] { ++feedbacks; });
        QObject::connect(bar.get(), &HeaderBar::settingsRequested, [this] { ++settingsOpened; });
        bar->resize(1200, HeaderBar::barHeight);
        bar->show();
        zr::test::processPendingEvents();
    }

    // The widget under a point of the bar, as a click there would reach it.
    QWidget* under(QPoint point) const {
        // childAt() gives null where no child lies, and a click there belongs to the bar itself.
        QWidget* child = bar->childAt(point);
        return child != nullptr ? child : bar.get();
    }
    // Finds the target once, so press and release reach the same widget even if the press changes
    // the layout. QTest sends events straight to the widget it is given, so the point is mapped
    // into that widget's own coordinates.
    void pressAt(QPoint point) {
        QWidget* target = under(point);
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(bar.get(), point));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(bar.get(), point));
    }
    // In the bar's coordinates, so centres of widgets nested at different depths can be compared
    // and passed to pressAt().
    QPoint centreOf(QWidget* widget) const { return widget->mapTo(bar.get(), widget->rect().center()); }
    // Between the mode switch and the action group.
    QPoint emptyPart() const {
        // The right edge of the mode switch and the left edge of the add button, both in bar
        // coordinates. With edges at 300 and 500 the point lies at x = 400.
        const int left = bar->modeSwitch()->mapTo(bar.get(), QPoint(bar->modeSwitch()->width(), 0)).x();
        const int right = bar->addButton()->mapTo(bar.get(), QPoint(0, 0)).x();
        return {(left + right) / 2, HeaderBar::barHeight / 2};
    }
    // Selecting the first photo opens it through the fixture, which is what enables the toggles
    // and the save button. A test that needs them closed sets sessionWidth to 0 and does not call
    // this.
    void openFirst(PhotoItem::Origin origin = PhotoItem::Origin::added) {
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")}, origin);
        model->selectPhoto(model->photos()[0].id);
        zr::test::processPendingEvents();
    }
};

TEST_F(HeaderBarTest, NarrowingHidesTheNameThenTheAddTitleAndNeverSqueezesTheControls) {
    openFirst();
    const int first = bar->idealWidth(1);
    const int second = bar->idealWidth(2);
    const int third = bar->idealWidth(3);
    // The cases below sit one pixel either side of these widths, so they make sense only if each
    // layout is strictly narrower than the one before.
    ASSERT_GT(first, second);
    ASSERT_GT(second, third);
    // A layout is used from its ideal width upwards: exactly idealWidth(1) still gives 1, and one
    // pixel less gives 2. Below idealWidth(3) there is nothing narrower to turn to, so 40 pixels
    // less stays at 3. The last case widens again from 3 straight to 1, so narrowing leaves
    // nothing behind.
    const struct {
        int width;
        int variant;
    } cases[] = {{first + 200, 1}, {first, 1},      {first - 1, 2}, {second, 2},
                 {second - 1, 3},  {third - 40, 3}, {first + 1, 1}};
    for (const auto& c : cases) {
        bar->resize(c.width, HeaderBar::barHeight);
        zr::test::processPendingEvents();
        EXPECT_EQ(bar->variant(), c.variant) << c.width;
        EXPECT_EQ(bar->nameLabel()->isVisible(), c.variant == 1) << c.width;
        EXPECT_EQ(bar->addButton()->showsLabel(), c.variant != 3) << c.width;
        // The spoken name stays when the title is hidden in layout 3; otherwise a screen reader
        // would meet a button without a name.
        EXPECT_EQ(bar->addButton()->accessibleName(), QStringLiteral("Добавить")) << c.width;
        EXPECT_EQ(bar->modeSwitch()->width(), bar->modeSwitch()->sizeHint().width()) << c.width;
        EXPECT_EQ(bar->saveButton()->width(), bar->saveButton()->sizeHint().width()) << c.width;
        EXPECT_EQ(bar->settingsButton()->width(), HeaderBar::settingsSide) << c.width;
        // The controls keep one row: every one of them is centred on the bar's middle line.
        EXPECT_NEAR(centreOf(bar->modeSwitch()).y(), HeaderBar::barHeight / 2, 2) << c.width;
        EXPECT_NEAR(centreOf(bar->settingsButton()).y(), HeaderBar::barHeight / 2, 2) << c.width;
    }
}

TEST_F(HeaderBarTest, BatchOptionCountsThePhotographs) {
    const auto& buttons = bar->modeSwitch()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Редактор"));
    // With no photographs the title has no number, not a zero.
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Пакет"));
    // The count changes on the buttons in place: the one holding the keyboard focus keeps it.
    bar->activateWindow();
    // A widget reports focus only while its window is active, hence the activation first.
    buttons[1]->setFocus(Qt::TabFocusReason);
    // A QPointer turns null when its object is destroyed. If the bar replaced its buttons to
    // change the count, the check below would fail cleanly instead of touching a dead widget.
    const QPointer<QWidget> focused(buttons[1]);
    addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")});
    EXPECT_EQ(bar->modeSwitch()->buttons()[1]->text(), QStringLiteral("Пакет · 3"));
    ASSERT_FALSE(focused.isNull());
    EXPECT_EQ(bar->modeSwitch()->buttons()[1], focused.data());
    EXPECT_TRUE(focused->hasFocus());
    ASSERT_TRUE(zr::test::clicked(bar->modeSwitch()->buttons()[1]));
    EXPECT_EQ(model->mode(), WorkspaceMode::batch);
    ASSERT_TRUE(zr::test::clicked(bar->modeSwitch()->buttons()[0]));
    EXPECT_EQ(model->mode(), WorkspaceMode::editor);
}

TEST_F(HeaderBarTest, TogglesAndSaveWaitForAnOpenPhotographAndLeaveInBatch) {
    EXPECT_FALSE(bar->toggleGroup()->isVisible());
    EXPECT_FALSE(bar->saveButton()->isVisible());
    sessionWidth = 0;  // nothing opens
    // Photographs in the list make the controls visible, and only an open one enables them; the
    // two conditions are checked apart from each other.
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    EXPECT_TRUE(bar->toggleGroup()->isVisible());
    EXPECT_TRUE(bar->saveButton()->isVisible());
    EXPECT_FALSE(bar->toggleGroup()->isEnabled());
    EXPECT_FALSE(bar->saveButton()->isEnabled());

    // A null session with a size counts as open, so the bar's state depends on the model's record
    // of an open photo and not on a working renderer.
    model->installOpenSession({nullptr, 600, 400});
    EXPECT_TRUE(bar->toggleGroup()->isEnabled());
    EXPECT_TRUE(bar->saveButton()->isEnabled());

    model->setMode(WorkspaceMode::batch);
    EXPECT_FALSE(bar->toggleGroup()->isVisible());
    EXPECT_FALSE(bar->saveButton()->isVisible());
    EXPECT_TRUE(bar->addButton()->isVisible());
    EXPECT_TRUE(bar->feedbackButton()->isVisible());
    EXPECT_TRUE(bar->settingsButton()->isVisible());
}

TEST_F(HeaderBarTest, TogglesFlipTheirFlagsAndShowThem) {
    openFirst();
    // The toggles go by index: 0 is the brush, 1 the before/after split, 2 the original and 3 the
    // decision map. Reordering them in the bar would break these tests.
    ASSERT_TRUE(zr::test::clicked(bar->toggle(0)));
    EXPECT_TRUE(model->brushActive());
    EXPECT_TRUE(bar->toggle(0)->isActive());
    EXPECT_EQ(bar->toggle(0)->symbol(), QStringLiteral("paintbrush.pointed.fill"));
    ASSERT_TRUE(zr::test::clicked(bar->toggle(2)));
    EXPECT_TRUE(model->showOriginal());
    EXPECT_EQ(bar->toggle(2)->symbol(), QStringLiteral("eye.slash"));
    ASSERT_TRUE(zr::test::clicked(bar->toggle(3)));
    EXPECT_TRUE(model->decisionMap());
    // Two other toggles have been switched on since, so this second click also shows that the
    // brush kept its own state and can be turned off from it.
    ASSERT_TRUE(zr::test::clicked(bar->toggle(0)));
    EXPECT_FALSE(model->brushActive());
    EXPECT_EQ(bar->toggle(0)->symbol(), QStringLiteral("paintbrush.pointed"));
    EXPECT_EQ(bar->toggle(1)->help(), QStringLiteral("Шторка «до/после» (Y)"));
}

// Screen readers hear each toggle as checkable and checked while its flag is on, whoever
// changed the flag; pressing it through the reader flips the flag once. The Linux bridge passes
// no checkable state, so the description says on or off too.
TEST_F(HeaderBarTest, TogglesAreSpokenCheckedWhileTheirFlagIsOn) {
    // A photo has to be open, because the toggles are disabled without one and the presses below
    // would do nothing.
    openFirst();
    for (int i = 0; i < 4; ++i) {
        // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar->toggle(i));
        ASSERT_NE(spoken, nullptr);
        // A check box: Orca reads a focused check box's change, a push button's not.
        EXPECT_EQ(spoken->role(), QAccessible::CheckBox) << i;
        EXPECT_TRUE(spoken->state().checkable) << i;
        EXPECT_FALSE(spoken->state().checked) << i;
        EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("выключено")) << i;
    }
    // Set on the model and not by a click, so the spoken state can be right only if it follows the
    // flag.
    model->setCompareSplit(true);
    QAccessibleInterface* split = QAccessible::queryAccessibleInterface(bar->toggle(1));
    EXPECT_TRUE(split->state().checked);
    EXPECT_EQ(split->text(QAccessible::Description), QStringLiteral("включено"));
    QAccessibleInterface* brush = QAccessible::queryAccessibleInterface(bar->toggle(0));
    // Pressed as a screen reader would do it. If both the reader's action and the button's own
    // click flipped the flag, it would end where it began and the next check would fail.
    brush->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(model->brushActive());
    EXPECT_TRUE(brush->state().checked);
    QTest::mouseClick(bar->toggle(0), Qt::LeftButton);
    EXPECT_FALSE(model->brushActive());
    EXPECT_FALSE(brush->state().checked);
}

TEST_F(HeaderBarTest, SaveLabelFollowsHostSelectionAndOrigin) {
    struct Case {
        const char* name;
        PhotoItem::Origin origin;
        bool select;
        bool host;
        const char* symbol;
        const char* title;
    };
    // Neighbouring cases differ in few inputs to show what takes precedence. A host label wins
    // over editing in place, as the first and third cases differ only in that. With nothing
    // selected the origin no longer matters and the button falls back to export.
    const Case cases[] = {
        {"host session", PhotoItem::Origin::editInPlace, true, true, "arrow.uturn.backward.circle.fill",
         "Готово — в Capture One"},
        {"nothing selected", PhotoItem::Origin::editInPlace, false, false, "square.and.arrow.up.fill", "Экспорт"},
        {"in place", PhotoItem::Origin::editInPlace, true, false, "square.and.arrow.down.fill", "Сохранить"},
        {"added", PhotoItem::Origin::added, true, false, "square.and.arrow.up.fill", "Экспорт"},
    };
    for (const auto& c : cases) {
        // Brings the bar back to an empty list between cases, so a label left from the previous
        // case cannot pass for the right one.
        model->clearList();
        hostLabels.clear();
        zr::test::processPendingEvents();
        addAndSettle({photoFile(std::string(c.name) + ".png")}, c.origin);
        // Keyed by the path the model itself carries, and set before the selection because the map
        // cannot tell the bar that it changed.
        if (c.host) hostLabels[model->photos()[0].url] = "Capture One";
        if (c.select)
            model->selectPhoto(model->photos()[0].id, true);
        else
            model->clearSelection();
        zr::test::processPendingEvents();
        EXPECT_EQ(bar->saveButton()->symbol(), QString::fromLatin1(c.symbol)) << c.name;
        EXPECT_EQ(bar->saveButton()->label(), QString::fromUtf8(c.title)) << c.name;
    }
}

TEST_F(HeaderBarTest, SavingShowsTheSpinnerKeepsTheTitleAndDisables) {
    openFirst(PhotoItem::Origin::editInPlace);
    ASSERT_TRUE(bar->saveButton()->isEnabled());
    const QString title = bar->saveButton()->label();
    // No events are processed before the checks, so the bar has to follow the saving flag at once,
    // within the setter's call.
    model->setIsSaving(true);
    EXPECT_TRUE(bar->saveButton()->isBusy());
    EXPECT_FALSE(bar->saveButton()->isEnabled());
    EXPECT_EQ(bar->saveButton()->label(), title);
    model->setIsSaving(false);
    EXPECT_FALSE(bar->saveButton()->isBusy());
    EXPECT_TRUE(bar->saveButton()->isEnabled());
}

TEST_F(HeaderBarTest, ButtonsCallTheirActionsAndAreNamed) {
    // Aimed at the centre of the button's body and not left to the default point of the widget. No
    // photo was added: this button, feedback and settings work on an empty workspace.
    ASSERT_TRUE(zr::test::clicked(bar->addButton(), bar->addButton()->bodyRect().center().toPoint()));
    ASSERT_TRUE(zr::test::clicked(bar->feedbackButton()));
    ASSERT_TRUE(zr::test::clicked(bar->settingsButton()));
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(feedbacks, 1);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(bar->addButton()->toolTip(), QStringLiteral("Добавить фото или папку (Ctrl+O)"));
    EXPECT_EQ(bar->settingsButton()->toolTip(), QStringLiteral("Настройки (Ctrl+,)"));
    QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(bar->settingsButton());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(QAccessible::Name), QStringLiteral("Настройки"));
    EXPECT_EQ(settings->role(), QAccessible::PushButton);  // not checkable: a plain button
    QAccessibleInterface* add = QAccessible::queryAccessibleInterface(bar->addButton());
    EXPECT_EQ(add->text(QAccessible::Name), QStringLiteral("Добавить"));
    EXPECT_EQ(movement.moves, 0);
}

TEST_F(HeaderBarTest, EmptyPartsMoveAndMaximiseButtonsDoNot) {
    openFirst();
    const QPoint empty = emptyPart();
    // Makes sure the point really is empty; on a button the counts below would say nothing about
    // the drag area.
    EXPECT_EQ(under(empty), bar->dragArea());
    pressAt(empty);
    EXPECT_EQ(movement.moves, 1);
    EXPECT_EQ(movement.maximiseToggles, 0);

    QWidget* target = under(empty);
    // A double click contains ordinary presses too, and these may count as moves. That is why the
    // count to compare with is read only after it.
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(bar.get(), empty));
    EXPECT_EQ(movement.maximiseToggles, 1);
    const int moves = movement.moves;

    // The brand mark's side of the bar is empty too; buttons keep their clicks.
    pressAt(QPoint(4, HeaderBar::barHeight / 2));
    EXPECT_EQ(movement.moves, moves + 1);
    // The batch button comes last because pressing it hides the toggles, and toggle(1) could then
    // no longer be found under its own centre.
    for (QWidget* button : std::initializer_list<QWidget*>{bar->toggle(1), bar->settingsButton(), bar->feedbackButton(),
                                                           bar->modeSwitch()->buttons()[1]}) {
        pressAt(centreOf(button));
        // The widget is looked up again, since the press before may have changed the layout.
        QTest::mouseDClick(under(centreOf(button)), Qt::LeftButton, {},
                           under(centreOf(button))->mapFrom(bar.get(), centreOf(button)));
    }
    EXPECT_EQ(movement.moves, moves + 1);
    EXPECT_EQ(movement.maximiseToggles, 1);
    // Shows that the clicks did land. The split flag alone would not prove it, because its final
    // value depends on how many flips a press and a double click add up to; the batch mode set
    // last does.
    EXPECT_TRUE(model->compareSplit() || model->mode() == WorkspaceMode::batch);
}

}  // namespace
}  // namespace zr::app::test
