/*
 * Presents an archived session with a fan of pictures, a summary line and two buttons that only
 * emit signals. The first show starts a chain of loads: each thumbnail arrives on a cache worker,
 * is handed to the main thread and added to a list passed from step to step. Only the end of the
 * chain moves that list into thumbnails_, which the stack paints from. The destructor requests a
 * stop, and each step checks for it before going on.
 */
#include "ui/editor/ResumeCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "session/cache/ThumbnailCache.h"
#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbolTile.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/editor/detail/RelativeAge.h"
#include "ui/photo/ThumbnailPicture.h"
#include "ui/design/ZRSymbolButton.h"

namespace zr::ui::editor {

namespace {

using design::ZRFont;
using design::ZRPalette;

constexpr QSizeF frame{44, 36};

// The thumbnails fanned out, or the placeholder until there are any.
class ThumbnailStack : public QWidget {
public:
    // Keeps a reference to the card's own vector, not a copy, so new pictures need only an
    // update() of this widget to appear.
    ThumbnailStack(const std::vector<QImage>& images, QWidget* parent) : QWidget(parent), images_(images) {
        setFixedSize(70, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        // Covers the time before loading ends as well as the case where no thumbnail could be had.
        if (images_.empty()) {
            design::SymbolTileStyle style;
            style.radius = design::Radius::pt8;
            style.fill = design::withOpacity(ZRPalette::accent(), 0.12);
            style.symbolSide = 22;
            style.tint = ZRPalette::accent();
            design::paintSymbolTile(painter, QRectF(centre.x() - 26, centre.y() - 20, 52, 40),
                                    QStringLiteral("photo.stack"), style);
            return;
        }
        const int n = int(images_.size());
        for (int i = 0; i < n; ++i) {
            const auto place = ResumeCard::placement(i, n);
            painter.save();
            // Moving before rotating turns each picture about its own centre; the other way round,
            // the sideways shift would be tilted as well. Later pictures are painted over earlier
            // ones.
            painter.translate(centre.x() + place.offset, centre.y());
            painter.rotate(place.degrees);
            const QRectF box(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
            // Painted before the clip is set, since the clip would cut off everything outside the
            // frame.
            design::paintShadow(painter, box, design::Radius::pt6, design::ZRPalette::thumbShadow(), 3, QPointF(0, 1));
            QPainterPath clip;
            clip.addRoundedRect(box, design::Radius::pt6, design::Radius::pt6);
            painter.setClipPath(clip);
            // Filling the frame, cropped, proportions kept.
            const QImage& image = images_[std::size_t(i)];
            // The larger ratio fills both sides: a 160 x 120 image gives max(44 / 160, 36 / 120) =
            // 0.3 and is drawn 48 x 36, losing 2 pt on the left and right. Null images are dropped
            // in loadNext(), so neither divisor is zero.
            const double scale = std::max(box.width() / image.width(), box.height() / image.height());
            const QSizeF drawn(image.width() * scale, image.height() * scale);
            painter.drawImage(QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()), image);
            // The clip goes before the edge is drawn, or the outer half of its line would be cut
            // away.
            painter.setClipping(false);
            detail::paintRounded(painter, box, design::Radius::pt6, Qt::NoBrush, design::ZRPalette::thumbEdge());
            painter.restore();
        }
    }

private:
    const std::vector<QImage>& images_;
};

QLabel* textLabel(const design::TextStyle& style, QWidget* parent) {
    return design::styledLabel(QString(), style, parent);
}

}  // namespace

ResumeCard::Placement ResumeCard::placement(int index, int count) {
    // Integer division picks the upright picture. Three pictures lean -7, 0 and 7 degrees with
    // shifts of -8, 0 and 8; two lean 0 and 7 with shifts of -4 and 4; a single one stays straight
    // and centred.
    const int middle = (count - 1) / 2;
    return {double(index - middle) * 7, 8.0 * index - 4.0 * (count - 1)};
}

ResumeCard::ResumeCard(workspace::WorkspaceArchive archive, Setup setup, QWidget* parent)
    : QWidget(parent), archive_(std::move(archive)), setup_(std::move(setup)), handoff_(this) {
    setMaximumWidth(780);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::Space::pt16, design::Space::pt12, design::Space::pt16, design::Space::pt12);
    row->setSpacing(design::Space::pt14);
    stack_ = new ThumbnailStack(thumbnails_, this);
    row->addWidget(stack_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt3);
    auto* title = textLabel(design::TextStyle::headline(), this);
    title->setText(tr("Продолжить с того же места"));
    texts->addWidget(title);
    summary_ = textLabel(design::TextStyle::detail(), this);
    texts->addWidget(summary_);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(design::Space::pt12);
    continue_ = new design::ZRSymbolButton(QStringLiteral("arrow.uturn.forward"), tr("Продолжить"),
                                           {design::ZRButtonKind::primary, false, false}, this);
    continue_->setToolTip(tr("Вернуть фото и все правки прошлой работы"));
    connect(continue_, &QAbstractButton::clicked, this, &ResumeCard::resumeRequested);
    row->addWidget(continue_, 0, Qt::AlignVCenter);
    forget_ =
        new design::ZRIconButton(QStringLiteral("xmark"), tr("Начать заново и забыть прошлую работу"), false, 26, this);
    connect(forget_, &QAbstractButton::clicked, this, &ResumeCard::dismissRequested);
    row->addWidget(forget_, 0, Qt::AlignVCenter);
    refreshSummary();
}

// A load may still be running. The stop makes its hand-off return before it uses the card.
ResumeCard::~ResumeCard() { stop_.request_stop(); }

QString ResumeCard::summary() const { return summary_->text(); }

void ResumeCard::refreshSummary() {
    const auto now = setup_.now ? setup_.now() : std::chrono::system_clock::now();
    // Both times must count seconds from the same reference date, so the clock's reading is
    // converted before savedAt is subtracted.
    const double seconds = workspace::WorkspaceArchive::secondsSinceReferenceDate(now) - archive_.savedAt;
    const QString age = detail::relativeAge(seconds, QLocale());
    const int count = int(archive_.photos.size());
    const int unsaved = archive_.unsavedEditCount();
    // The part about unsaved edits is left out when there are none. The age goes in last, so its
    // text is not searched for placeholders.
    summary_->setText(unsaved < 1
                          ? tr("Фото: %1 · %2").arg(count).arg(age)
                          : tr("Фото: %1 · с несохранёнными правками: %2 · %3").arg(count).arg(unsaved).arg(age));
}

void ResumeCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refreshSummary();
}

void ResumeCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The age is as of the moment the card comes on screen.
    refreshSummary();
    // Showing the card again renews the age but does not load the thumbnails a second time.
    if (!started_) startLoading();
}

void ResumeCard::startLoading() {
    started_ = true;
    // Without a cache nothing is loaded, loading() stays false and the placeholder remains.
    if (setup_.thumbnails == nullptr) return;
    loading_ = true;
    loadNext(0, {});
}

void ResumeCard::loadNext(std::size_t index, std::vector<QImage> kept) {
    // Index counts the photographs tried, kept only those that gave a picture. With five archived,
    // indexes 0 to 2 are requested and index 3 ends the chain; if one of them fails, two pictures
    // are shown and no fourth photograph is tried. An empty archive ends at once.
    const std::size_t wanted = std::min<std::size_t>(archive_.photos.size(), maxThumbnails);
    if (index >= wanted || stop_.stop_requested()) {
        loading_ = false;
        thumbnails_ = std::move(kept);
        stack_->update();
        return;
    }
    const std::filesystem::path url = std::filesystem::path(archive_.photos[index].path);
    // The token shares ownership of the stop state, so it can still be read after the card and its
    // stop_ are gone.
    const std::stop_token token = stop_.get_token();
    setup_.thumbnails->thumbnail(
        url, thumbnailPixels, token,
        [handoff = handoff_, this, index, kept = std::move(kept),
         token](session::ThumbnailCache::Thumbnail thumbnail) mutable {
            // On a cache worker: only the hand-off touches the card, on the main thread.
            handoff.post([this, index, kept = std::move(kept), token, thumbnail = std::move(thumbnail)]() mutable {
                // This has to come before any use of the captured card pointer, which may no
                // longer be valid once a stop was requested.
                if (token.stop_requested()) return;
                if (thumbnail) {
                    // The deep copy owns its pixels, so the picture does not depend on the
                    // thumbnail, which this closure lets go when it ends.
                    QImage image = photo::thumbnailPicture(*thumbnail).copy();
                    if (!image.isNull()) kept.push_back(std::move(image));
                }
                // The next request starts only after this result is in, so there is one load at a
                // time and the pictures keep the archive's order.
                loadNext(index + 1, std::move(kept));
            });
        });
}

void ResumeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    design::CardBody body;
    body.radius = design::Radius::pt16;
    body.fill = design::ZRPalette::card();
    design::paintCardBody(painter, QRectF(rect()), body);
}

}  // namespace zr::ui::editor
