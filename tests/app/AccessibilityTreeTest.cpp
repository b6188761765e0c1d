// What a screen reader finds in the window in each state a photographer meets it in (empty, a
// photo open, the brush on, the batch, the settings, a confirmation, the preset gallery), read
// through the QAccessible API: every focusable object has a name, every slider a value in the
// units it shows, every combo box a label that names it, every toggle a checkable state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>
#include <vector>

#include "app/ApplicationShell.h"
#include "app/HeaderBar.h"
#include "app/MainWindow.h"
#include "app/MessageBoxQuitQuestion.h"
#include "app/SettingsWindow.h"
#include "support/BatchControllerFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRIconButton.h"
#include "ui/editor/EditorView.h"
#include "ui/presets/PresetBar.h"
#include "ui/presets/PresetPickerCard.h"
#include "ui/presets/PresetGalleryPresenter.h"
#include "ui/presets/RecordingQuestions.h"
#include "ui/toolcolumn/ToolColumnView.h"
#include "updates/UpdateRig.h"

namespace zr::app {
namespace {

using workspace::WorkspaceMode;

QString describe(QAccessibleInterface* node) {
    const QObject* object = node->object();
    return QStringLiteral("%1 «%2» (role %3)")
        .arg(object != nullptr ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             node->text(QAccessible::Name))
        .arg(int(node->role()));
}

// The number a slider's shown text holds ("105 %", "−20", "36 px"), if any.
std::optional<double> shownNumber(QString text) {
    text.replace(QChar(0x2212), QLatin1Char('-'));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("[-+]?\\d+")).match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured().toDouble();
}

struct Heard {
    QStringList faults;
    QSet<QAccessible::Role> roles;  // of the objects shown, to know the walk met what it checks
};

void inspect(QAccessibleInterface* node, Heard& heard, int depth) {
    if (node == nullptr || depth > 80) return;
    QStringList& faults = heard.faults;
    const QAccessible::State state = node->state();
    auto* widget =
        node->object() != nullptr && node->object()->isWidgetType() ? static_cast<QWidget*>(node->object()) : nullptr;
    // What is not shown is not heard.
    if (state.invisible || (widget != nullptr && !widget->isVisible())) return;
    const QString at = describe(node);
    heard.roles.insert(node->role());
    if (state.focusable && node->text(QAccessible::Name).trimmed().isEmpty()) {
        faults << QStringLiteral("focusable without a name: ") + at;
    }
    if (node->role() == QAccessible::Slider) {
        QAccessibleValueInterface* value = node->valueInterface();
        if (value == nullptr) {
            faults << QStringLiteral("slider without a value: ") + at;
        } else {
            const double current = value->currentValue().toDouble();
            if (current < value->minimumValue().toDouble() || current > value->maximumValue().toDouble())
                faults << QStringLiteral("slider value outside its range: ") + at;
            // The bridge carries only the numbers: they must be the ones the slider shows.
            const QString shown = node->text(QAccessible::Value);
            const std::optional<double> number = shownNumber(shown);
            if (number && std::abs(*number - current) > 1e-9)
                faults << QStringLiteral("slider value %1 not in the units shown (%2): ").arg(current).arg(shown) + at;
            if (!node->text(QAccessible::Description).contains(shown))
                faults << QStringLiteral("slider's shown value missing from its description: ") + at;
        }
    }
    if (node->role() == QAccessible::ComboBox) {
        const auto labels = node->relations(QAccessible::Label);
        if (labels.isEmpty()) {
            faults << QStringLiteral("combo box without a label: ") + at;
        } else if (node->text(QAccessible::Name) != labels.first().first->text(QAccessible::Name)) {
            faults << QStringLiteral("combo box not named by its label: ") + at;
        }
    }
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button != nullptr && button->isCheckable() && !state.checkable) {
        faults << QStringLiteral("toggle without a checkable state: ") + at;
    }
    for (int i = 0; i < node->childCount(); ++i) inspect(node->child(i), heard, depth + 1);
}

// What every window shown now says.
Heard shownWindows() {
    zr::test::processPendingEvents();
    Heard heard;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) inspect(QAccessible::queryAccessibleInterface(top), heard, 0);
    }
    return heard;
}

// The checks catch what they are for: a nameless focusable widget and a combo box with Qt's own
// interface, named by its current text and labelled by nothing.
TEST(AccessibilityTreeChecks, FindANamelessFocusableWidgetAndAnUnlabelledComboBox) {
    QWidget window;
    auto* nameless = new QWidget(&window);
    nameless->setFocusPolicy(Qt::StrongFocus);
    auto* combo = new QComboBox(&window);
    combo->addItem(QStringLiteral("Как у исходника"));
    combo->move(0, 40);
    window.show();
    const QStringList faults = shownWindows().faults;
    ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("focusable without a name: QWidget")));
    EXPECT_TRUE(faults[1].startsWith(QStringLiteral("combo box without a label: QComboBox")));
}

class AccessibilityTree : public batch::test::BatchControllerFixture {
protected:
    zr::test::UpdateRig updates;
    ui::presets::test::RecordingQuestions questions;

    SettingsWindow::Services settingsServices() {
        return {*model,
                *updates.manager,
                defaults,
                questions,
                [] { return std::vector<host::plugins::PluginStatus>{}; },
                [](host::plugins::PluginHost, std::function<void(QString)>) {},
                [] { return QStringLiteral("Test CPU"); },
                [] {},
                "1.0",
                "1"};
    }
};

TEST_F(AccessibilityTree, EveryStateIsHeardWhole) {
    makeWithPhotos(0);
    MainWindow window(defaults);
    ApplicationShell shell(
        {window, *model, clock, {}, QStringLiteral("1.0"), QStringLiteral("1"), controller.get(), nullptr, {}});
    window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
    window.show();
    // Each state heard without a fault, and holding the kinds of control it is checked for.
    const auto expectWhole = [](const char* state, std::initializer_list<QAccessible::Role> holding = {}) {
        const Heard heard = shownWindows();
        EXPECT_TRUE(heard.faults.isEmpty()) << state << ":\n" << heard.faults.join(QLatin1Char('\n')).toStdString();
        for (QAccessible::Role role : holding) EXPECT_TRUE(heard.roles.contains(role)) << state << " " << int(role);
    };
    expectWhole("empty");

    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    model->selectPhoto(model->photos()[0].id);
    zr::test::processPendingEvents();
    ASSERT_TRUE(model->session().has_value());
    expectWhole("photo open", {QAccessible::Slider, QAccessible::CheckBox, QAccessible::PushButton});

    model->setBrushActive(true);
    auto* header = qobject_cast<HeaderBar*>(shell.mainView().header());
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(header->toggle(0))->state().checked);
    expectWhole("brush on", {QAccessible::Slider});
    model->setBrushActive(false);

    auto* editor = dynamic_cast<ui::editor::EditorView*>(shell.mainView().modeView(WorkspaceMode::editor));
    ASSERT_NE(editor, nullptr);
    ui::presets::PresetBar* presets = editor->inspector()->presetBar();
    QTest::mouseClick(presets->card(), Qt::LeftButton);
    zr::test::processPendingEvents();
    ASSERT_TRUE(presets->gallery()->isOpen());
    expectWhole("gallery");
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : presets->card(),
                    Qt::Key_Escape);
    zr::test::processPendingEvents();

    model->setMode(WorkspaceMode::batch);
    expectWhole("batch", {QAccessible::Slider, QAccessible::ComboBox, QAccessible::ProgressBar});

    {
        MessageBoxQuitQuestion question(&window);
        question.askDuringBatch([](bool) {});
        QMessageBox* box = question.openBox();
        ASSERT_NE(box, nullptr);
        expectWhole("confirmation");
        QTest::keyClick(box, Qt::Key_Escape);
        // The focus goes back to the main window on the next turn.
        zr::test::processPendingEvents();
    }

    // The settings are a dialog of the main window's; Escape and Ctrl+W close it.
    for (const QKeySequence& close : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* settings = new SettingsWindow(settingsServices(), &window);
        settings->setAttribute(Qt::WA_DeleteOnClose);
        // Brought forward as the program's opener does: the confirmation before gave the main
        // window its focus back.
        settings->show();
        settings->activateWindow();
        zr::test::processPendingEvents();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(settings)->role(), QAccessible::Dialog);
        EXPECT_TRUE(settings->isWindow());
        expectWhole("settings", {QAccessible::ComboBox, QAccessible::Heading});
        QPointer<SettingsWindow> open(settings);
        QTest::keySequence(settings, close);
        zr::test::processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(open.isNull()) << close.toString().toStdString();
        delete open.data();
    }
}

}  // namespace
}  // namespace zr::app
