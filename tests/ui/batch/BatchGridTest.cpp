// The list side of the batch screen: the header through a run, the empty body, the grid's
// layout, its cells' status lines as drawn, the rows a status write touches, opening, the
// context menu and what screen readers learn of the cells.
#include <QAccessible>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "BatchViewFixture.h"
#include "engine/ImageIOError.h"
#include "support/WidgetProbe.h"
#include "ui/batch/BatchCellDelegate.h"
#include "ui/batch/BatchGrid.h"
#include "ui/batch/BatchGridModel.h"
#include "ui/batch/BatchListHeader.h"
#include "ui/batch/BatchSettingsPanel.h"
#include "ui/batch/BatchThumbnails.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/photo/ThumbnailCellPainter.h"

namespace zr::ui::batch::test {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;
using Status = workspace::PhotoItem::Status;
using Phase = zr::batch::BatchController::Phase;

// Gives the tests their ways into the grid: rows by number and their places, the context menu, and
// the colours actually painted. Places are in the viewport's coordinates, so they shift when the
// grid scrolls.
class BatchGridTest : public BatchViewFixture {
protected:
    BatchGrid& grid() { return *view->grid(); }
    QModelIndex row(int i) { return grid().gridModel().index(i); }
    QPoint centreOf(int i) { return grid().visualRect(row(i)).center(); }

    // The actions of the row's context menu, by text, as the grid shows it on a right click.
    QMenu* openMenu(int i) {
        // Sent straight to the viewport and handled before sendEvent returns, so the menu can be
        // read at once. The event needs the point twice, in the viewport and on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, centreOf(i), grid().viewport()->mapToGlobal(centreOf(i)));
        QApplication::sendEvent(grid().viewport(), &event);
        return grid().shownMenu();
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        // Texts must match exactly. A missing action gives null, so compare the menu's texts first
        // where an entry may be absent.
        return nullptr;
    }
    static QStringList texts(QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions()) result << action->text();
        return result;
    }

    // The fixture's picture (70, 90, 140) as a cell at rest shows it over the grid's ground.
    static bool isPicture(QColor colour) {
        // A resting cell is painted partly see-through, so the expected colour is a mix of picture
        // and ground. At an opacity of 0.8 over a red of 20, the picture's 70 becomes 70 × 0.8 +
        // 20 × 0.2 = 60, and readings from 49 to 71 pass.
        const double shown = photo::ThumbnailCellPainter::opacity({});
        const QColor ground = design::ZRPalette::base();
        const auto near = [&](int value, double picture, int under) {
            return std::abs(value - (picture * shown + under * (1 - shown))) < 12;
        };
        // Only red and blue are compared; green is left out.
        return near(colour.red(), 70, ground.red()) && near(colour.blue(), 140, ground.blue());
    }

    // How many pixels of the status area of a cell lie near a colour.
    int inkOf(int i, const QColor& colour) {
        // The viewport is grabbed rather than the grid, so that visualRect and the image share one
        // origin.
        const QImage image = zr::test::grabbed(*grid().viewport());
        const QRectF status = BatchCellDelegate::statusRect(grid().visualRect(row(i)));
        // Rectangles are in points and the image in device pixels: at ratio 2, a status line
        // starting at 150 is read from pixel row 300.
        const double ratio = image.devicePixelRatio();
        int count = 0;
        for (int y = int(status.top() * ratio); y < int(status.bottom() * ratio); ++y)
            for (int x = int(status.left() * ratio); x < int(status.right() * ratio); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The tolerance lets in the softened edges of thin letters, whose pixels are
                // blends of text and ground and seldom match the colour exactly.
                if (std::abs(pixel.red() - colour.red()) < 30 && std::abs(pixel.green() - colour.green()) < 30 &&
                    std::abs(pixel.blue() - colour.blue()) < 30)
                    ++count;
            }
        return count;
    }
};

TEST_F(BatchGridTest, AnEmptyWorkspaceShowsTheEmptyBodyAndNothingToClear) {
    makeView(0);
    EXPECT_EQ(view->body()->objectName(), "emptyBody");
    // It does not widen the screen beyond what the window's minimum of 1080 pt leaves.
    EXPECT_LE(view->minimumSizeHint().width(), 1080);
    EXPECT_EQ(view->header()->countLabel()->text(), "Фото: 0");
    EXPECT_FALSE(view->header()->resultsLabel()->isVisible());
    EXPECT_FALSE(view->header()->clearButton()->isEnabled());
    // The same view must follow the model: the first photograph swaps the empty body for the grid
    // and switches the clear button on.
    addAndSettle({photoFile("late.png")});
    EXPECT_EQ(view->body(), view->grid());
    EXPECT_EQ(view->header()->countLabel()->text(), "Фото: 1");
    EXPECT_TRUE(view->header()->clearButton()->isEnabled());
}

TEST_F(BatchGridTest, TheHeaderCountsAppearWithTheFirstRunAndStayAfterIt) {
    engine.plan = 1;
    makeView(3);
    // One photograph of the three fails with an exception. The run must carry on past it, which
    // the final counts of two done and one failed confirm.
    engine.outcomes["p1.png"] = []() -> engine::ExportResult { throw std::runtime_error("broken"); };
    auto* results = view->header()->resultsLabel();
    auto* clear = view->header()->clearButton();
    EXPECT_FALSE(results->isVisible());
    controller->start();
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->text(), "Готово 0 · ошибок 0");
    EXPECT_FALSE(clear->isEnabled());
    // Runs a single item so that the pause falls in the middle of the run. A paused run is not
    // over, so clearing stays off.
    runLaneItem();
    controller->pause();
    EXPECT_FALSE(clear->isEnabled());
    controller->resume();
    runLanesToEnd();
    ASSERT_EQ(controller->phase(), Phase::finished);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->text(), "Готово 2 · ошибок 1");
    EXPECT_TRUE(clear->isEnabled());
    click(clear);
    // The click only raises a question; the list is emptied by answer 0.
    ASSERT_TRUE(questions.anyOpen());
    questions.answer(0);
    EXPECT_EQ(model->photos().size(), 0u);
}

TEST_F(BatchGridTest, CellsLieInAdaptiveColumnsInsideTheInset) {
    struct Case {
        int width;
        int columns;
        int column;
    };
    // Room = width − 32; columns of at least 180 with 12 between, widened up to 210.
    const Case cases[] = {{200, 1, 180}, {424, 2, 190}, {500, 2, 210}, {800, 4, 183}, {1000, 5, 184}};
    // Width 424 leaves 392. Two columns need 2 × 180 + 12 = 372 and three need 564, so there are
    // two of (392 − 12) / 2 = 190. Width 500 leaves 468, which would make two of 228, held to 210.
    // Width 200 leaves only 168, yet the single column keeps its 180.
    for (const Case& c : cases) {
        const auto [columns, width] = BatchGrid::columnsFor(c.width);
        EXPECT_EQ(columns, c.columns) << c.width;
        EXPECT_EQ(width, c.column) << c.width;
    }
    // The settings panel takes its share of the view's width, so it is added on top of the 760
    // meant for the grid.
    makeView(12, {760 + BatchSettingsPanel::panelWidth, 720});
    const QRect first = grid().visualRect(row(0));
    const QRect second = grid().visualRect(row(1));
    // visualRect speaks in viewport coordinates; the point is mapped to the grid because the
    // viewport may itself be set in from the grid's edge.
    const QPoint picture = grid().viewport()->mapTo(&grid(), BatchCellDelegate::pictureRect(first).topLeft().toPoint());
    EXPECT_EQ(second.left() - first.left(), grid().columnWidth() + BatchGrid::columnGap);
    // The first cell is centred in a first column that starts 16 pt in, or further when the
    // widest columns leave room, which they share on both sides.
    const int outer = grid().width();
    // The scroll bar's width is taken off before the columns are counted, since cells cannot use
    // it.
    const auto [columns, width] = BatchGrid::columnsFor(outer - grid().verticalScrollBar()->width());
    (void)width;
    // There is one gap fewer than there are columns: three columns of 210 take 3 × 210 + 2 × 12 =
    // 654.
    const int used = columns * grid().columnWidth() + (columns - 1) * BatchGrid::columnGap;
    // Half of what the columns leave over. With 750 points beside the scroll bar, 718 remain
    // between the insets, and three columns of 210 use 654, so 32 goes to each side. The max stops
    // a grid too narrow for its columns from giving a negative margin.
    const int left = std::max(0, outer - grid().verticalScrollBar()->width() - 2 * BatchGrid::inset - used) / 2;
    // A cell is 180 wide and centred in its column, so a column of 210 moves the picture another
    // 15 to the right.
    EXPECT_EQ(picture.x(), BatchGrid::inset + left + (grid().columnWidth() - 180) / 2);
    EXPECT_EQ(grid().viewport()->mapTo(&grid(), first.topLeft()).y(), BatchGrid::inset);
    // The number of items in a line, which makes row(perRow) the first cell of the second line.
    const int perRow = grid().viewport()->width() / grid().gridSize().width();
    const QRect below = grid().visualRect(row(perRow));
    EXPECT_EQ(below.left(), first.left());
    EXPECT_EQ(BatchCellDelegate::pictureRect(below).top() - BatchCellDelegate::cellRect(first).bottom(),
              BatchGrid::rowGap);
}

TEST_F(BatchGridTest, StatusLinesAreDrawnInTheirColours) {
    makeView(6);
    const auto& photos = model->photos();
    // Row 0 is given no status, so it shows what a photograph says before any run.
    controller->setStatus(photos[1].id, Status::queued());
    controller->setStatus(photos[2].id, Status::processing());
    controller->setStatus(photos[3].id, Status::done(folder.path() / "p3 Zorvika.png"));
    controller->setStatus(photos[4].id, Status::failed("Не удалось прочитать файл"));
    controller->setStatus(photos[5].id, Status::skipped());
    // The writes must reach the screen before pixels are counted.
    settle();
    struct Case {
        int row;
        QString text;
        QColor colour;
    };
    const Case cases[] = {
        {0, "Ожидает", design::ZRPalette::textTertiary()},
        {1, "В очереди", design::ZRPalette::textTertiary()},
        {3, "Готово", design::ZRPalette::success()},
        {4, "Не удалось прочитать файл", design::ZRPalette::danger()},
        {5, "Пропущено — уже есть", design::ZRPalette::textTertiary()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid().gridModel().statusText(c.row), c.text);
        // A few pixels are enough proof: the strokes are thin and much of their edge falls outside
        // the tolerance.
        EXPECT_GT(inkOf(c.row, c.colour), 3) << c.text.toStdString();
    }
    // The counterpart of the loop above: a waiting cell holds no green and a finished one no red,
    // so the tolerance is not wide enough to confuse the colours.
    EXPECT_EQ(inkOf(0, design::ZRPalette::success()), 0);
    EXPECT_EQ(inkOf(3, design::ZRPalette::danger()), 0);
    // Processing: no text, the accent bar.
    EXPECT_EQ(grid().gridModel().statusText(2), "");
    // Counted by the colour of the bar's track, which no text of this cell could supply.
    EXPECT_GT(inkOf(2, design::ZRPalette::progressTrack()), 10);
}

TEST_F(BatchGridTest, PhotosWithSettingsOfTheirOwnWaitUnderTheirOwnWord) {
    makeView(2);
    auto photos = model->photos();
    // The settings equal the defaults on purpose: having any of its own is what changes the word,
    // not how they differ.
    photos[1].settings = settings::DavurodSettings::defaults();
    // The list was copied, so the change counts only once it is handed back to the model.
    model->setPhotos(photos);
    EXPECT_EQ(grid().gridModel().statusText(0), "Ожидает");
    EXPECT_EQ(grid().gridModel().statusText(1), "Свои настройки");
}

TEST_F(BatchGridTest, ASideCopyIsNamedInAmberAndALongFailureIsCutAfterTwoLines) {
    // With inPlace empty and replacing the original asked for, the run still ends as done, but its
    // output is a copy beside the original. That is what the text names and the warning colour
    // marks.
    engine.inPlace = std::nullopt;
    makeView(1);
    auto options = controller->options();
    options.destination = zr::batch::BatchDestination::replaceOriginal;
    controller->setOptions(options);
    controller->start();
    runLanesToEnd();
    settle();
    ASSERT_EQ(model->photos()[0].status.kind(), Kind::done);
    // Taken from the status, so the test does not depend on how a copy's name is formed.
    const QString name = QString::fromStdString(model->photos()[0].status.output().filename().string());
    EXPECT_EQ(grid().gridModel().statusText(0), QString("Готово — копия «%1»").arg(name));
    EXPECT_GT(inkOf(0, design::ZRPalette::warning()), 3);
    EXPECT_EQ(inkOf(0, design::ZRPalette::success()), 0);

    const QString message =
        "Не удалось записать результат: на диске не осталось места для файла, освободите место "
        "и запустите обработку ещё раз, иначе результат не будет сохранён";
    // The splitting is tested directly, at the width of a cell. The first line must be an
    // untouched beginning of the message, and the second must end in an ellipsis (U+2026) because
    // the text goes on.
    const QStringList lines = BatchCellDelegate::statusLines(message, false, BatchCellDelegate::cellWidth);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(message.startsWith(lines[0]));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // A text that fits stays a single line and gets no ellipsis.
    EXPECT_EQ(BatchCellDelegate::statusLines("Готово", false, BatchCellDelegate::cellWidth), QStringList{"Готово"});
}

TEST_F(BatchGridTest, AFileTheLoaderCannotUseFailsWithItsReasonInTwoWholeLines) {
    makeView(2);
    // The loader's own error type is thrown here, and the status must carry its reason to the user
    // in full.
    engine.outcomes["p1.png"] = []() -> engine::ExportResult { throw engine::ImageIOError::unreadable("p1.png"); };
    controller->start();
    runLanesToEnd();
    settle();
    ASSERT_EQ(model->photos()[1].status.kind(), Kind::failed);
    const QString text = grid().gridModel().statusText(1);
    EXPECT_EQ(text, "Не удалось открыть «p1.png». Файл повреждён или это не фото");
    const QStringList lines = BatchCellDelegate::statusLines(text, false, BatchCellDelegate::cellWidth);
    // Joining the lines with a space gives back the whole text only if the break fell at a space
    // and nothing was dropped or shortened.
    EXPECT_EQ(lines.join(' '), text) << "the reason is not cut";
    EXPECT_GT(inkOf(1, design::ZRPalette::danger()), 3);
}

TEST_F(BatchGridTest, AStatusWriteTouchesOnlyItsRowAndTheListFollowsAddsAndRemovals) {
    makeView(5);
    // The spies are attached after makeView, so the first filling of the list is not counted.
    QSignalSpy changed(&grid().gridModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&grid().gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid().gridModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&grid().gridModel(), &QAbstractItemModel::rowsRemoved);
    controller->setStatus(model->photos()[3].id, Status::queued());
    ASSERT_EQ(changed.size(), 1);
    // dataChanged carries the first and last index touched; both being row 3 means that one row
    // alone is repainted.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);

    const QUuid gone = model->photos()[1].id;
    model->requestRemovePhotos({gone});
    ASSERT_EQ(removed.size(), 1);
    // Argument 1 of rowsRemoved is the first row removed, here the photograph that stood at index
    // 1.
    EXPECT_EQ(removed[0][1].toInt(), 1);
    addAndSettle({photoFile("new.png")});
    ASSERT_EQ(inserted.size(), 1);
    // Neither the removal nor the addition may fall back on a reset, which would make a view drop
    // its selection and current item.
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(grid().gridModel().rowCount(), int(model->photos().size()));
    // After a removal and an insertion each row is compared with the model, since an update at the
    // wrong place would leave ids or statuses shifted.
    for (int i = 0; i < grid().gridModel().rowCount(); ++i) {
        const auto& photo = model->photos()[std::size_t(i)];
        EXPECT_EQ(grid().gridModel().idAt(i), photo.id) << i;
        EXPECT_EQ(grid().gridModel().rowAt(i).status, photo.status) << i;
    }
}

TEST_F(BatchGridTest, ADoubleClickOpensThePhotoInTheEditorEvenDuringARun) {
    makeView(3);
    // Set first, so that the later change to the editor can come only from the double click.
    model->setMode(workspace::WorkspaceMode::batch);
    controller->start();
    ASSERT_EQ(controller->phase(), Phase::running);
    // As the window system sends it: a click, then the double click.
    ASSERT_TRUE(zr::test::clicked(grid().viewport(), centreOf(2)));
    // A single click must leave the mode alone.
    EXPECT_EQ(model->mode(), workspace::WorkspaceMode::batch);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(model->selectedID(), model->photos()[2].id);
    EXPECT_EQ(model->mode(), workspace::WorkspaceMode::editor);
    // Opening a photograph neither pauses nor stops the run.
    EXPECT_EQ(controller->phase(), Phase::running);
}

TEST_F(BatchGridTest, TheContextMenuOffersWhatTheStatusAllows) {
    makeView(3);
    const auto& photos = model->photos();
    // No file is written under this name: the entry for showing the result follows from the status
    // alone.
    const auto output = folder.path() / "p0 Zorvika.png";
    controller->setStatus(photos[0].id, Status::done(output));
    controller->setStatus(photos[1].id, Status::failed("broken"));
    settle();
    const QString open = "Открыть в редакторе";
    const QString reveal = "Показать результат в файловом менеджере";
    const QString remove = "Убрать из списка";

    QMenu* done = openMenu(0);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(texts(done), (QStringList{open, reveal, remove}));
    // Triggering an action directly does not close its menu, so each menu is closed by hand before
    // the next is opened.
    action(done, reveal)->trigger();
    ASSERT_EQ(files.revealed.size(), 1u);
    EXPECT_EQ(files.revealed[0], std::vector<std::filesystem::path>{output});
    done->close();
    // A failed photograph has no output, so the entry for showing the result is absent rather than
    // disabled.
    EXPECT_EQ(texts(openMenu(1)), (QStringList{open, remove}));
    grid().shownMenu()->close();

    controller->start();
    QMenu* busy = openMenu(2);
    // During a run the entry for removal stays in the menu but is switched off, while opening
    // still works.
    EXPECT_FALSE(action(busy, remove)->isEnabled());
    action(busy, open)->trigger();
    EXPECT_EQ(model->selectedID(), model->photos()[2].id);
    EXPECT_EQ(model->mode(), workspace::WorkspaceMode::editor);
    busy->close();
    // Cancelling is followed by running the lanes out, so the run has really ended before removal
    // is expected to be allowed again.
    controller->cancel();
    runLanesToEnd();

    QMenu* idle = openMenu(2);
    ASSERT_TRUE(action(idle, remove)->isEnabled());
    // Read before the trigger, because afterwards index 2 no longer belongs to this photograph.
    const QUuid id = model->photos()[2].id;
    action(idle, remove)->trigger();
    idle->close();
    // rowOf answers -1 for an id that is not in the list.
    EXPECT_EQ(grid().gridModel().rowOf(id), -1);
}

TEST_F(BatchGridTest, ScreenReadersHearEachCellByItsFileWithItsStatus) {
    makeView(2);
    controller->setStatus(model->photos()[1].id, Status::failed("Файл повреждён"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    QStringList names, descriptions;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* cell = list->child(i);
        // Children with another role are passed over, so only the cells are compared.
        if (cell->role() != QAccessible::ListItem) continue;
        names << cell->text(QAccessible::Name);
        descriptions << cell->text(QAccessible::Description);
    }
    EXPECT_EQ(names, (QStringList{"p0.png", "p1.png"}));
    // The description is the same text the status line shows, including the reason of a failure.
    EXPECT_EQ(descriptions, (QStringList{"Ожидает", "Файл повреждён"}));
}

TEST_F(BatchGridTest, PicturesAreHeldOnlyForCellsOnScreen) {
    // Far more photographs than a view of this size can show, so holding a loader for each would
    // break the bounds below.
    makeView(400, {900, 600});
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        QApplication::processEvents();
        return grid().thumbnails().loaderCount() > 0;
    }));
    const qsizetype onScreen = grid().thumbnails().loaderCount();
    const int perRow = grid().viewport()->width() / grid().gridSize().width();
    // Two lines are added for those cut at the top and bottom: a viewport 560 high with lines of
    // 200 gives 2 + 2 = 4.
    const int rowsShown = grid().viewport()->height() / grid().gridSize().height() + 2;
    EXPECT_LE(onScreen, qsizetype(perRow * rowsShown));
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum());
    settle();
    // The same bound after the jump shows that loaders of cells gone from view are released;
    // otherwise the two ends of the list would add up.
    EXPECT_LE(grid().thumbnails().loaderCount(), qsizetype(perRow * rowsShown));
    // The last photograph's cell is drawn with its picture once loaded.
    const int last = grid().gridModel().rowCount() - 1;
    // Loading ends at no fixed moment, so the cell is grabbed again and again until the picture
    // appears or the wait gives up.
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        settle();
        const QImage image = zr::test::grabbed(*grid().viewport());
        return isPicture(
            zr::test::colorAt(image, BatchCellDelegate::pictureRect(grid().visualRect(row(last))).center()));
    }));
}

TEST_F(BatchGridTest, ACellComingBackOnScreenIsPaintedWithItsPictureAtOnceAndOnlyOnce) {
    makeView(120, {900, 600});
    // Measured while the grid is at the top; the point is valid again once the bar returns to 0.
    const QPointF firstPicture = BatchCellDelegate::pictureRect(grid().visualRect(row(0))).center();
    // Repeats settling and grabbing until the picture's colour shows at the point, and returns
    // false if it never does.
    const auto loaded = [&](QPointF at) {
        return zr::test::processEventsUntil([&] {
            settle();
            return isPicture(zr::test::colorAt(zr::test::grabbed(*grid().viewport()), at));
        });
    };
    ASSERT_TRUE(loaded(firstPicture));
    QScrollBar& bar = *grid().verticalScrollBar();
    bar.setValue(bar.maximum());
    const int last = grid().gridModel().rowCount() - 1;
    ASSERT_TRUE(loaded(BatchCellDelegate::pictureRect(grid().visualRect(row(last))).center()));

    // The first cells' loaders were let go; their pictures, cut for the cell, stay in the cache.
    QSignalSpy changes(&grid().thumbnails(), &BatchThumbnails::changed);
    bar.setValue(0);
    // A single grab with no waiting loop: a picture that had to be loaded anew could be missing
    // here.
    const QImage frame = zr::test::grabbed(*grid().viewport());
    EXPECT_TRUE(isPicture(zr::test::colorAt(frame, firstPicture))) << "shown in the first frame";
    EXPECT_EQ(changes.count(), 0) << "painting a cell asks for no second paint of it";
}

TEST_F(BatchGridTest, ACellsPictureKeepsItsRoundedCornersAndRepaintsWhenItsBadgeChanges) {
    makeView(3);
    const auto pictureAt = [&](QPointF at) {
        return zr::test::colorAt(zr::test::grabbed(*grid().viewport()), at);
    };
    const QRectF picture = BatchCellDelegate::pictureRect(grid().visualRect(row(0)));
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        settle();
        return isPicture(pictureAt(picture.center()));
    }));
    // Outside the rounded corner the grid shows through, as beside the cell.
    const QColor corner = pictureAt(picture.topLeft() + QPointF(1, 1));
    // Three points left of the picture and level with it, where only the grid's ground is painted.
    const QColor beside = pictureAt(picture.topLeft() + QPointF(-3, 20));
    // Red and blue differences are added up and must stay under 12 together; a square corner would
    // show the picture's blue instead.
    EXPECT_LT(std::abs(corner.red() - beside.red()) + std::abs(corner.blue() - beside.blue()), 12);
    // The badge's dark disc comes with a status, over the same picture.
    const QRectF badge = photo::ThumbnailCellPainter::badgeRect(picture);
    // A point just inside the badge's lower edge, 3 points up.
    const QPointF inDisc(badge.center().x(), badge.bottom() - 3);
    // Checked before the status is set, so that the dark reading afterwards is known to come from
    // the badge.
    EXPECT_TRUE(isPicture(pictureAt(inDisc)));
    controller->setStatus(model->photos()[0].id, Status::queued());
    settle();
    const QColor disc = pictureAt(inDisc);
    // Under 150 in total is an average below 50 a channel, while the bare picture's 70 + 90 + 140
    // makes 300.
    EXPECT_LT(disc.red() + disc.green() + disc.blue(), 150) << disc.name().toStdString();
    // The centre still shows the picture, so the repaint added the badge without losing what lies
    // under it.
    EXPECT_TRUE(isPicture(pictureAt(picture.center())));
}

}  // namespace
}  // namespace zr::ui::batch::test
