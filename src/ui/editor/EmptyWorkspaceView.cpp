#include "ui/editor/EmptyWorkspaceView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFade.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/DropZone.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "ui/editor/detail/TopEdgeSlide.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

namespace {
using design::ZRPalette;

// The resume card comes and goes with an ease-out of this length.
constexpr std::chrono::milliseconds resumeMotionTime(200);
}  // namespace

EmptyWorkspaceView::EmptyWorkspaceView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent)
    : QWidget(parent), model_(model), setup_(std::move(setup)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(design::Space::pt40, 0, design::Space::pt40, 0);
    column_->setSpacing(design::Space::pt18);
    column_->addStretch(1);
    column_->addSpacing(design::Space::pt2);  // the top gap is at least 20 pt with the spacing after it
    // The resume card's place; empty, the column skips it.
    resumeRow_ = new QHBoxLayout;
    resumeRow_->setContentsMargins(0, 0, 0, 0);
    resumeRow_->addStretch(1);
    resumeRow_->addStretch(1);
    column_->addLayout(resumeRow_);
    if (setup_.whatsNew) {
        whatsNew_ = setup_.whatsNew(this);
        if (whatsNew_ != nullptr) addCentred(whatsNew_);
    }
    dropZone_ = new DropZone(model_, this);
    connect(dropZone_, &DropZone::addRequested, this, &EmptyWorkspaceView::addPhotosRequested);
    addCentred(dropZone_);

    hints_ = new QWidget(this);
    auto* hintRow = new QHBoxLayout(hints_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(design::Space::pt22);
    const std::pair<const char*, QString> hints[] = {
        {"paintbrush.pointed", tr("Photoshop: Плагины → Zorvika Davurod AI")},
        {"camera.aperture", tr("Lightroom: Файл → Дополнения плагина")},
        {"square.and.arrow.up", tr("Capture One: Редактировать с помощью")}};
    for (const auto& [symbol, text] : hints)
        hintRow->addWidget(
            new detail::SymbolLabel(QString::fromLatin1(symbol), text, design::TextStyle::note(), hints_));
    hints_->hide();
    column_->addWidget(hints_, 0, Qt::AlignHCenter);

    offer_ = new PluginOfferCard(setup_.plugins, this);
    addCentred(offer_);
    column_->addSpacing(design::Space::pt2);
    column_->addStretch(1);

    connect(&model_, &workspace::WorkspaceModel::resumableChanged, this, &EmptyWorkspaceView::refreshResume);
    refreshResume();
}

void EmptyWorkspaceView::addCentred(QWidget* card) {
    // As wide as the column allows up to the card's own limit, centred; a box layout gives
    // wrapping texts the height their width needs.
    card->setSizePolicy(QSizePolicy::Expanding, card->sizePolicy().verticalPolicy());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(card, 1000);
    row->addStretch(1);
    column_->addLayout(row);
}

bool EmptyWorkspaceView::hostHintsShown() const { return !hints_->isHidden(); }

void EmptyWorkspaceView::refreshResume() {
    const auto& archive = model_.resumable();
    if (!archive) {
        if (resume_) {
            // The card leaves through the top edge while it fades; what stands below follows.
            auto* place = resume_->parentWidget();
            auto* fade = place->findChild<design::ZRFade*>(QString(), Qt::FindDirectChildrenOnly);
            connect(fade, &design::ZRFade::settled, place, &QObject::deleteLater);
            fade->setShown(false, resumeMotionTime, QEasingCurve(QEasingCurve::OutQuad));
        }
        resume_ = nullptr;
        return;
    }
    if (resume_) return;
    ResumeCard::Setup card;
    card.thumbnails = setup_.thumbnails;
    card.now = setup_.now;
    resume_ = new ResumeCard(*archive, std::move(card));
    connect(resume_, &ResumeCard::resumeRequested, &model_, &workspace::WorkspaceModel::resumePreviousWork);
    connect(resume_, &ResumeCard::dismissRequested, &model_, &workspace::WorkspaceModel::discardPreviousWork);
    auto* place = new detail::TopEdgeSlide(resume_, this);
    place->setVisible(false);
    resumeRow_->insertWidget(1, place, 1000);
    auto* fade = new design::ZRFade(place, this, design::ZRFade::Room::follows);
    fade->setShown(true, resumeMotionTime, QEasingCurve(QEasingCurve::OutQuad));
}

void EmptyWorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_) return;
    // Once per placement: the offer reads the statuses, and the hints follow what it found.
    placed_ = true;
    offer_->place();
    bool hostFound = false;
    for (const auto& status : offer_->statuses()) hostFound = hostFound || status.hostInstalled;
    hints_->setVisible(hostFound);
}

void EmptyWorkspaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Kept as a picture: the drop zone's moving border repaints a thin ring of it many times a
    // second.
    glow_.draw(painter, *this, design::PaintKey(), [&](QPainter& glow) {
        const QPointF centre = QRectF(rect()).center();
        QRadialGradient gradient(centre, 520);
        const QColor accent = ZRPalette::accent();
        gradient.setColorAt(0, design::withOpacity(accent, 0.07));
        gradient.setColorAt(40.0 / 520, design::withOpacity(accent, 0.07));
        gradient.setColorAt(1, design::withOpacity(accent, 0));
        glow.fillRect(rect(), gradient);
    });
}

}  // namespace zr::ui::editor
