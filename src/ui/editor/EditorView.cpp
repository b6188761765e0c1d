/*
 * Keeps the editor's stage in step with the workspace model. A long list of model signals leads to
 * one refresh, which reads the model again and updates the canvas, the labels, the floating bars,
 * the progress and failure cards and the empty workspace, then lays them out and stacks them.
 * Input goes the other way: keys, brush marks and drops from the canvas become calls on the model,
 * whose signals bring the result back through the same refresh. The layers therefore have to exist
 * before the signals are connected and before the first refresh runs at the end of construction.
 * The little state kept here remembers which photo was last named, focused or shown as failed, so
 * that repeated refreshes do not repeat those steps.
 */
#include "ui/editor/EditorView.h"

#include <QHBoxLayout>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>
#include <utility>

#include "ui/canvas/CanvasKey.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/PhotoKeys.h"
#include "ui/design/Accessibility.h"
#include "ui/design/ZRPalette.h"
#include "ui/toolcolumn/Catalogue.h"
#include "ui/editor/BrushCanvasHUD.h"
#include "ui/editor/BrushControls.h"
#include "ui/editor/CanvasHUD.h"
#include "ui/editor/CanvasStatusRow.h"
#include "ui/editor/SplitKnob.h"
#include "ui/editor/ViewPreference.h"
#include "ui/editor/detail/ProgressCard.h"
#include "ui/editor/detail/Stage.h"
#include "ui/editor/detail/StageLabels.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

namespace {
// The label row's band at the top of the stage.
constexpr int labelBand = 64;
}  // namespace

double EditorView::backdropGray(workspace::CanvasBackdrop backdrop) {
    switch (backdrop) {
        case workspace::CanvasBackdrop::black:
            return design::backdropLevel::black;
        case workspace::CanvasBackdrop::dark:
            return design::backdropLevel::dark;
        case workspace::CanvasBackdrop::medium:
            return design::backdropLevel::medium;
        case workspace::CanvasBackdrop::light:
            return design::backdropLevel::light;
    }
    // Reached by a backdrop without a case of its own above, so the function returns a level for
    // any value.
    return design::backdropLevel::standard;
}

// The order matters: refresh and layOutStage use the layers without null checks, except for the
// failure card and the empty workspace, which come and go. The resize callback, the model's
// signals and the first refresh therefore come after the layers are created.
EditorView::EditorView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent)
    : QWidget(parent), model_(model), setup_(std::move(setup)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    stage_ = new detail::Stage(this);
    row->addWidget(stage_, 1);

    // The column gets copies of these settings; setup_ must stay whole, because showEmpty reads it
    // again whenever the list empties.
    toolcolumn::ToolColumnView::Setup column;
    column.defaults = setup_.defaults;
    column.whatsNew = setup_.whatsNew;
    // The factory captures this view and reads setup_ when it is called, so it depends on the view
    // being alive and on defaults being set.
    column.healFooter = [this](QWidget* parent) -> QWidget* {
        return new BrushControls(model_, ViewPreference(*setup_.defaults, BrushControls::coachKey), parent);
    };
    column.lookCatalog = setup_.lookCatalog;
    column.lookListLane = setup_.lookListLane;
    column.looksEnabled = setup_.looksEnabled;
    column.questions = setup_.questions;
    inspector_ = new toolcolumn::ToolColumnView(model_, std::move(column), this);
    inspector_->setFixedWidth(toolcolumn::ToolColumnView::columnWidth);
    row->addWidget(inspector_);

    keys_ = new canvas::PhotoKeys(this);
    keys_->resize(0, 0);
    connect(keys_, &canvas::PhotoKeys::stepped, this, &EditorView::stepByKey);
    // The canvas is looked up at the time of the call, since canvas_ is not yet created at this
    // point. The result is null while the controller has no view or has one of another type.
    keys_->setCanvas([this]() -> canvas::CanvasView* {
        auto* view = model_.canvas().view();
        return view != nullptr ? dynamic_cast<canvas::CanvasView*>(view) : nullptr;
    });

    canvas_ = new canvas::CanvasView(*setup_.canvasLane, *setup_.clock, stage_);
    stage_->setAccessibleName(canvas_->accessibleName());
    canvas_->setProvider(&model_);
    canvas_->setDecisionMapSource(&model_);
    canvas_->setController(&model_.canvas());
    connect(canvas_, &canvas::CanvasView::spotLaid, this,
            [this](canvas::ZoomPoint point, double radius, settings::BrushMode mode) {
                model_.applyBrushMark(mode, point.x, point.y, radius);
            });
    canvas_->setSpots([this] { return model_.brushMarksInImage(); });
    connect(canvas_, &canvas::CanvasView::dropTargeted, this, [this](bool targeted) {
        if (model_.dropTargeted() != targeted) model_.setDropTargeted(targeted);
    });
    // The targeted state ends before the import starts, so changes made by the import are not
    // drawn with the drop highlight still on.
    connect(canvas_, &canvas::CanvasView::dropped, this, [this](const QMimeData& data) {
        if (model_.dropTargeted()) model_.setDropTargeted(false);
        model_.importDrop(data);
    });
    connect(canvas_, &canvas::CanvasView::keyActed, this, &EditorView::handleCanvasKey);

    labels_ = new detail::StageLabels(stage_);
    status_ = new CanvasStatusRow(model_, stage_);
    progress_ = new detail::ProgressCard(stage_);
    brushHud_ = new BrushCanvasHUD(model_, ViewPreference(*setup_.defaults, BrushCanvasHUD::coachKey), stage_);
    knob_ = new SplitKnob(model_.canvas(), stage_);
    hud_ = new CanvasHUD(model_.canvas(), stage_);
    stage_->setOnResize([this] { layOutStage(); });

    using M = workspace::WorkspaceModel;
    // One slot serves all of these signals, since refresh works out the whole state and does not
    // need to know what changed. The braced list compiles only while the signals share one member
    // function type; one with different parameters needs its own connect.
    for (auto signal : {&M::photosChanged, &M::selectedIDChanged, &M::canvasBackdropChanged, &M::showOriginalChanged,
                        &M::compareSplitChanged, &M::brushActiveChanged, &M::brushSizeChanged, &M::brushModeChanged,
                        &M::isOpeningChanged, &M::isAutoRunningChanged, &M::maskToolChanged, &M::maskPowderChanged,
                        &M::sessionChanged, &M::openFailureChanged, &M::firstLookChanged})
        connect(&model_, signal, this, &EditorView::refresh);
    refresh();
}

EditorView::~EditorView() = default;

QWidget* EditorView::stage() const { return stage_; }
// These getters ask isHidden rather than isVisible: a layer that refresh has switched on counts as
// shown even while the window itself is not on screen.
BrushCanvasHUD* EditorView::brushHud() const { return brushHud_->isHidden() ? nullptr : brushHud_; }
SplitKnob* EditorView::splitKnob() const { return knob_->isHidden() ? nullptr : knob_; }
CanvasHUD* EditorView::canvasHud() const { return hud_->isHidden() ? nullptr : hud_; }
QString EditorView::progressText() const { return progress_->isHidden() ? QString() : progress_->text(); }
QString EditorView::originalLabel() const { return labels_->isHidden() ? QString() : labels_->leading(); }
QString EditorView::afterLabel() const { return labels_->isHidden() ? QString() : labels_->after(); }
QString EditorView::maskLabel() const { return labels_->isHidden() ? QString() : labels_->mask(); }

// The hold and exit keys set a definite state, so a repeated event does no harm, while the toggles
// flip what the model holds at that moment.
void EditorView::handleCanvasKey(const canvas::CanvasKey& key) {
    using Kind = canvas::CanvasKey::Kind;
    switch (key.kind) {
        case Kind::holdOriginal:
            model_.setShowOriginal(key.on);
            break;
        case Kind::brushSize:
            model_.setBrushSize(key.size);
            break;
        case Kind::previous:
            stepByKey(-1);
            break;
        case Kind::next:
            stepByKey(1);
            break;
        case Kind::toggleSplit:
            model_.setCompareSplit(!model_.compareSplit());
            break;
        case Kind::toggleOriginal:
            model_.setShowOriginal(!model_.showOriginal());
            break;
        case Kind::toggleBrush:
            // Marks need an open photograph.
            if (model_.session()) model_.setBrushActive(!model_.brushActive());
            break;
        case Kind::exitBrush:
            model_.setBrushActive(false);
            break;
    }
}

// The flag is up just for the duration of the call. A refresh that the model's signals start
// within it reaches nameCanvas with the flag set, which tells a step by key from a selection made
// another way.
void EditorView::stepByKey(int offset) {
    steppedByKey_ = true;
    model_.stepSelection(offset);
    steppedByKey_ = false;
}

// Builds the name from the file, the version on view and the brush. With the original shown and
// the brush on, a.jpg gives "a.jpg, оригинал, кисть включена".
QString EditorView::canvasName() const {
    const auto photo = model_.selectedPhoto();
    if (!photo) return tr("Фото");
    const QString file = QString::fromStdString(photo->url.filename().string());
    // A photo that did not open shows nothing retouched, whatever session the last one left.
    if (!model_.session() || model_.currentOpenFailure()) return file;
    QStringList parts{file, model_.showOriginal() ? tr("оригинал") : tr("обработано")};
    if (model_.brushActive()) parts << tr("кисть включена");
    return parts.join(QStringLiteral(", "));
}

void EditorView::nameCanvas() {
    const QString name = canvasName();
    if (canvas_->accessibleName() != name) {
        canvas_->setAccessibleName(name);
        stage_->setAccessibleName(name);
    }
    const std::optional<QUuid> photo = model_.selectedID();
    // A photo reached by the arrows is named at once, wherever the keyboard is.
    if (steppedByKey_ && photo && photo != namedPhoto_) design::speakNotice(this, name);
    // Recorded even when nothing was spoken. Stepping from A to B can refresh several times: the
    // first pass with B selected speaks and stores B, and later ones find it equal and stay
    // silent. A step that leaves the selection where it was is silent too.
    namedPhoto_ = photo;
}

// Does nothing when the workspace already matches the argument, so refresh can call it on every
// pass.
void EditorView::showEmpty(bool empty) {
    if (empty && !empty_) {
        // A new empty workspace each time the list empties: its cards start afresh.
        EmptyWorkspaceView::Setup setup;
        setup.whatsNew = setup_.whatsNew;
        setup.plugins = setup_.plugins;
        setup.thumbnails = setup_.thumbnails;
        setup.now = setup_.now;
        empty_ = new EmptyWorkspaceView(model_, std::move(setup), stage_);
        connect(empty_, &EmptyWorkspaceView::addPhotosRequested, &model_,
                &workspace::WorkspaceModel::showAddPhotosPanel);
        empty_->setGeometry(stage_->rect());
        empty_->show();
        empty_->raise();
    } else if (!empty && empty_) {
        // The change that fills the list may start from a button inside this very widget, so
        // deletion waits for the event loop. The pointer is cleared at once, because until the
        // deletion it would still read as an existing workspace.
        empty_->hide();
        empty_->deleteLater();
        empty_ = nullptr;
    }
}

void EditorView::refresh() {
    const bool empty = model_.photos().empty();
    showEmpty(empty);
    const double gray = backdropGray(model_.canvasBackdrop());
    stage_->setGray(gray);

    const bool session = model_.session().has_value();
    const bool split = model_.compareSplit();
    const bool original = model_.showOriginal();
    canvas_->setBackgroundGray(gray);
    canvas_->setShowOriginal(original);
    canvas_->setSplitEnabled(split);
    canvas_->setImageIdentity(model_.selectedID());
    // The brush reaches the canvas only with an open session, even if the model still has it
    // switched on.
    canvas_->setBrushActive(model_.brushActive() && session);
    canvas_->setBrushDiameter(model_.brushSize());
    canvas_->setBrushMode(model_.brushMode());
    canvas_->setVisible(!empty);
    // A click anywhere on the stage that no control takes (the canvas's margin, the huds'
    // backgrounds) gives the canvas the keyboard; without a photo the canvas is hidden and no
    // focus goes to it, else Tab would stop on nothing a person sees.
    // Qt hands a widget's focus policy on to its proxy: the stage's is set while it has none, so
    // the canvas keeps its own and Tab still stops on it.
    QWidget* const proxy = empty ? nullptr : canvas_;
    if (stage_->focusProxy() != proxy) {
        stage_->setFocusProxy(nullptr);
        stage_->setFocusPolicy(empty ? Qt::NoFocus : Qt::ClickFocus);
        stage_->setFocusProxy(proxy);
    }
    if (empty && canvas_->hasFocus()) canvas_->clearFocus();
    focusShownPhoto();

    // The original wins over the split. Original alone gives "Оригинал" and possibly a mask; split
    // alone gives "До" and "После"; both together give just "Оригинал"; neither leaves room for a
    // mask name. A chosen mask tool takes precedence over the powder.
    QString leading;
    if (original)
        leading = tr("Оригинал");
    else if (split)
        leading = tr("До");
    QString after;
    QString mask;
    if (split && !original) {
        after = tr("После");
    } else if (!split) {
        if (const auto& tool = model_.maskTool())
            mask = tr("Маска: %1").arg(toolcolumn::title(*tool));
        else if (model_.maskPowder())
            mask = tr("Маска: %1").arg(tr("Профессиональная пудра"));
    }
    labels_->setLabels(leading, after, mask);
    labels_->setVisible(!empty);
    status_->setVisible(!empty);

    const bool working = !empty && (model_.isOpening() || model_.isAutoRunning());
    // When opening and the automatic run overlap, the text of the automatic run is shown.
    progress_->setText(model_.isAutoRunning() ? tr("Подбираем настройки…") : tr("Находим лица и кожу…"));
    progress_->setVisible(working);

    refreshFailure();
    nameCanvas();
    brushHud_->setVisible(!empty && session && model_.brushActive());
    knob_->setVisible(!empty && session && split && !original);
    hud_->setVisible(!empty && session);
    // Comes last because it reads size hints, which depend on the texts set above, and because the
    // failure card and empty workspace may just have been replaced.
    layOutStage();
}

void EditorView::focusShownPhoto() {
    const std::optional<QUuid>& selected = model_.selectedID();
    if (model_.photos().empty() || !selected || selected == focusedPhoto_) return;
    // Stored before the check for typing, so a photo that appeared during typing does not seize
    // the keyboard at some later refresh. Refreshes for the same photo, such as a new brush size,
    // leave the focus alone.
    focusedPhoto_ = selected;
    // A photograph just shown takes the keyboard, so its single-key shortcuts act without a
    // click first; typing under way keeps it.
    if (canvas::PhotoKeys::editsText(window()->focusWidget())) return;
    canvas_->setFocus(Qt::OtherFocusReason);
}

void EditorView::refreshFailure() {
    std::optional<workspace::OpenFailure> current;
    if (!model_.photos().empty()) current = model_.currentOpenFailure();
    // The same failure keeps its card, so refreshes do not rebuild it. If the failure stands but
    // the card is gone, the code goes on and makes a new one.
    if (current == shownFailure_ && (failure_ || !current)) return;
    if (failure_) {
        // Retry and remove are signals of the card itself and can lead back here, so it is hidden
        // now and deleted later, once its own handler has returned.
        failure_->hide();
        failure_->deleteLater();
        failure_ = nullptr;
    }
    shownFailure_ = current;
    if (!current) return;
    const QUuid photo = current->photo;
    failure_ = new OpenFailureCard(*current, stage_);
    connect(failure_, &OpenFailureCard::retryRequested, &model_, &workspace::WorkspaceModel::retryOpen);
    connect(failure_, &OpenFailureCard::revealRequested, &model_, &workspace::WorkspaceModel::revealSelectedPhoto);
    // The identifier is captured by value, so removal concerns the photo that failed even if the
    // selection has moved since.
    connect(failure_, &OpenFailureCard::removeRequested, this, [this, photo] { model_.requestRemovePhotos({photo}); });
    // A child created after its parent is on screen stays hidden until shown. Its place comes from
    // layOutStage at the end of the same refresh.
    failure_->show();
}

void EditorView::layOutStage() {
    const QRect area = stage_->rect();
    const int w = area.width();
    const int h = area.height();
    if (empty_) empty_->setGeometry(area);
    canvas_->setGeometry(area);
    labels_->setGeometry(0, 0, w, std::min(h, labelBand));
    const int statusHeight = std::min(h, status_->sizeHint().height());
    status_->setGeometry(0, h - statusHeight, w, statusHeight);
    const QSize progress = progress_->sizeHint();
    // Over the retouched first look the card moves to the top, clear of the face it would hide.
    const int progressTop = model_.showsFirstLook() ? edgePadding : (h - progress.height()) / 2;
    progress_->setGeometry((w - progress.width()) / 2, progressTop, progress.width(), progress.height());
    if (failure_) {
        // Centred, kept 24 pt from every edge where the stage is small.
        const QMargins room = OpenFailureCard::shadowRoom();
        // The shadow's margins are added back, so the padding is measured from the plate and not
        // from its shadow. On a stage 400 wide, 400 - 48 leaves 352 for the plate, and the widget
        // may be wider by the left and right margins. The floor of 0 covers very narrow stages.
        const int most = std::max(0, w - 2 * failurePadding + room.left() + room.right());
        const int width = std::min(failure_->sizeHint().width(), most);
        // Asked for after the width is settled, since a narrower card wraps its text and grows
        // taller.
        const int height = failure_->heightForWidth(width);
        failure_->setGeometry((w - width) / 2, (h - height) / 2, width, height);
    }
    const QSize brush = brushHud_->sizeHint();
    // The widget reaches shadowRoom below the padding line so that the visible bar ends 14 above
    // the stage's edge. At a height of 600 the widget's bottom is 586 + shadowRoom.
    brushHud_->setGeometry((w - brush.width()) / 2, h - edgePadding - brush.height() + BrushCanvasHUD::shadowRoom,
                           brush.width(), brush.height());
    knob_->setGeometry(area);
    const QSize bar = hud_->sizeHint();
    hud_->setGeometry(w - edgePadding - bar.width() + CanvasHUD::shadowRoom,
                      h - edgePadding - bar.height() + CanvasHUD::shadowRoom, bar.width(), bar.height());

    restack();
}

// Raising the layers one after another leaves the last on top, so the empty workspace covers the
// rest. The comparison is by pointer, with null for an absent card: showing or hiding a layer does
// not restack, but creating, replacing or dropping one does.
void EditorView::restack() {
    // Back to front; restacking repaints, so only when a layer came or went.
    const std::vector<QWidget*> order{canvas_,   labels_, status_, progress_,    failure_.data(),
                                      brushHud_, knob_,   hud_,    empty_.data()};
    if (order == stacked_) return;
    stacked_ = order;
    for (QWidget* layer : order)
        if (layer != nullptr) layer->raise();
}

}  // namespace zr::ui::editor
