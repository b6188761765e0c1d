/*
 * Shows the centre's feedback form and sends edits straight back to it: controls call the centre,
 * and its change signals run the refresh methods that write the state into the widgets. Values are
 * compared before writing where a round trip could echo or disturb typing. Reading files,
 * rendering the current photo and decoding previews run on the picture lane under one stop source,
 * and callbacks bring the results back. Tiles are rebuilt from scratch on each attachment change,
 * which the preview cache and the set of pending ids keep cheap.
 */
#include "ui/feedback/FeedbackSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/Lane.h"
#include "feedback/FeedbackCenter.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRToggleRow.h"
#include "ui/feedback/detail/AttachmentTile.h"
#include "ui/feedback/detail/FlowChips.h"
#include "ui/design/ZRPlainButton.h"

namespace zr::ui::feedback {

namespace {

using design::ZRButton;
using design::ZRButtonKind;
using design::ZRFont;
using design::ZRPalette;
using zr::feedback::FeedbackPhase;

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Whether a drag brings anything the centre takes: files or image data.
bool acceptable(const QMimeData* data) { return data && (data->hasUrls() || data->hasImage()); }

}  // namespace

FeedbackSheet::FeedbackSheet(zr::feedback::FeedbackCenter& centre, desktop::Lane& pictureLane, QWidget* parent)
    : QDialog(parent), centre_(centre), pictureLane_(pictureLane) {
    setWindowTitle(tr("Помогите нам улучшить продукт"));
    setWindowModality(Qt::WindowModal);
    setAcceptDrops(true);
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ZRPalette::sheet());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::margins(design::Space::pt22));
    column->setSpacing(design::Space::pt14);
    auto* title = design::styledLabel(tr("Помогите нам улучшить продукт"), design::TextStyle::formTitle(), this);
    title->setAccessibleName(title->text());
    column->addWidget(title);
    // One of the two shows; a hidden one takes no room, so the sheet is as tall as the shown one.
    form_ = makeForm();
    thanks_ = makeThanks();
    column->addWidget(form_);
    column->addWidget(thanks_);

    // Return on the main keys and Enter on the keypad are different keys to Qt, so each needs its
    // own shortcut.
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(sendKey, &QShortcut::activated, this, &FeedbackSheet::trySend);
    auto* sendEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(sendEnter, &QShortcut::activated, this, &FeedbackSheet::trySend);

    connect(&centre_, &zr::feedback::FeedbackCenter::formChanged, this, &FeedbackSheet::refreshForm);
    connect(&centre_, &zr::feedback::FeedbackCenter::attachmentListChanged, this, &FeedbackSheet::refreshAttachments);
    connect(&centre_, &zr::feedback::FeedbackCenter::attachmentErrorChanged, this, &FeedbackSheet::refreshAttachments);
    connect(&centre_, &zr::feedback::FeedbackCenter::phaseChanged, this, &FeedbackSheet::refreshPhase);
    // The signals report later changes only, so what the centre already holds is read once here.
    // The refreshes use widgets from both blocks and must come after they are made.
    refreshForm();
    refreshAttachments();
    refreshPhase();
}

QWidget* FeedbackSheet::makeForm() {
    // Made without a parent: adding it to the sheet's layout in the constructor gives it to the
    // sheet.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt14);

    column->addWidget(new design::ZREyebrow(tr("Как вам результат Авто?"), form));
    auto* starRow = new QHBoxLayout;
    starRow->setSpacing(design::Space::pt6);
    for (int n = 1; n <= 5; ++n) {
        auto* star = new design::ZRPlainButton(QStringLiteral("star"), 20, design::ZRPalette::textTertiary(),
                                               tr("Оценка %1 из 5").arg(n), form);
        // Clicking the star that equals the current rating clears it: at 3, star 3 leaves no
        // rating, while star 2 sets 2.
        connect(star, &QAbstractButton::clicked, this,
                [this, n] { centre_.setRating(centre_.rating() == n ? std::nullopt : std::optional<int>(n)); });
        starRow->addWidget(star);
        stars_.push_back(star);
    }
    starRow->addStretch(1);
    column->addLayout(starRow);

    chips_ = new detail::FlowChips(centre_, form);
    column->addWidget(chips_);

    const QString prompt = tr("Что улучшить? Опишите баг или пожелание");
    column->addWidget(new design::ZREyebrow(prompt, form));
    message_ = new QPlainTextEdit(form);
    message_->setFont(ZRFont::body());
    message_->setFixedHeight(110);
    message_->setAccessibleName(prompt);
    message_->setTabChangesFocus(true);
    message_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; "
                                           "padding: 6px; color: %2; }")
                                .arg(design::ZRPalette::control().name(), design::ZRPalette::textPrimary().name()));
    // setPlainText() in refreshForm() emits this signal too. The comparison stops a value that
    // came from the centre from being set there again.
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        const auto text = message_->toPlainText().toStdString();
        if (text != centre_.message()) centre_.setMessage(text);
    });
    column->addWidget(message_);

    auto* attachRow = new QHBoxLayout;
    attachRow->setSpacing(design::Space::pt8);
    attachPhoto_ = new ZRButton(tr("Прикрепить текущее фото (до и после)"), {ZRButtonKind::secondary}, form);
    // Push buttons in a dialog are auto-default, so Return in the contact field could press one.
    // This is switched off for the form's other push buttons as well.
    attachPhoto_->setAutoDefault(false);
    connect(attachPhoto_, &QAbstractButton::clicked, this, &FeedbackSheet::attachCurrentPhoto);
    addFiles_ = new ZRButton(tr("Добавить файлы…"), {ZRButtonKind::secondary}, form);
    addFiles_->setAutoDefault(false);
    // The centre hands over work to run, not finished items, so chosen files take the same lane
    // route as pasted and dropped ones.
    connect(addFiles_, &QAbstractButton::clicked, this, [this] {
        centre_.chooseFiles([this](zr::feedback::FeedbackCenter::ItemsWork work) { readOnLane(std::move(work)); });
    });
    counter_ = design::styledLabel({}, design::TextStyle::note(), form);
    attachRow->addWidget(attachPhoto_);
    attachRow->addWidget(addFiles_);
    attachRow->addStretch(1);
    attachRow->addWidget(counter_);
    column->addLayout(attachRow);

    hint_ = design::styledLabel(tr("Можно перетащить изображения и файлы сюда"), design::TextStyle::note(), form);
    column->addWidget(hint_);

    tileRow_ = new QWidget(form);
    tileLayout_ = new QHBoxLayout(tileRow_);
    tileLayout_->setContentsMargins(0, 0, 0, 0);
    tileLayout_->setSpacing(design::Space::pt8);
    // The stretch stays last and keeps the tiles packed at the start of the row.
    // refreshAttachments() inserts before it by index, and tiles() passes over it because its item
    // has no widget.
    tileLayout_->addStretch(1);
    column->addWidget(tileRow_);

    attachmentError_ = design::styledLabel({}, design::TextStyle::warningNote(), form);
    attachmentError_->setWordWrap(true);
    column->addWidget(attachmentError_);

    contact_ = new QLineEdit(form);
    contact_->setPlaceholderText(tr("Telegram или e-mail для ответа (необязательно)"));
    contact_->setAccessibleName(contact_->placeholderText());
    // textEdited comes from the user's typing and not from setText(), so no comparison is needed
    // here.
    connect(contact_, &QLineEdit::textEdited, this,
            [this](const QString& text) { centre_.setContact(text.toStdString()); });
    column->addWidget(contact_);

    report_ = new design::ZRToggleRow(tr("Приложить технический отчёт"), centre_.includeReport(), {}, form);
    // Unlike textEdited, toggled also fires for the setChecked() in refreshForm(), hence the
    // comparison.
    connect(report_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != centre_.includeReport()) centre_.setIncludeReport(on);
    });
    column->addWidget(report_);

    auto* privacy = design::styledLabel(tr("Файлы увидит только команда Zorvika. Мы не передаём их третьим лицам."),
                                        design::TextStyle::note(), form);
    privacy->setWordWrap(true);
    column->addWidget(privacy);

    progress_ = new design::ZRProgressBar(0.0, 4, form);
    progress_->setAccessibleName(tr("Отправить"));
    column->addWidget(progress_);
    failure_ = design::styledLabel({}, design::TextStyle::warningMessage(), form);
    failure_->setWordWrap(true);
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new ZRButton(tr("Сохранить в файл"), {ZRButtonKind::secondary}, form);
    save_->setAutoDefault(false);
    connect(save_, &QAbstractButton::clicked, this, [this] { centre_.saveToFile(); });
    cancel_ = new ZRButton(tr("Отмена"), {ZRButtonKind::ghost}, form);
    cancel_->setAutoDefault(false);
    // reject() ends in done(), as does the accept() behind the thank-you block's button, so the
    // presentation is ended in one place.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    send_ = new ZRButton(tr("Отправить"), {ZRButtonKind::primary}, form);
    send_->setAutoDefault(false);
    send_->setToolTip(QStringLiteral("Ctrl+Return"));
    connect(send_, &QAbstractButton::clicked, this, &FeedbackSheet::trySend);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    return form;
}

QWidget* FeedbackSheet::makeThanks() {
    auto* thanks = new QWidget;
    auto* column = new QVBoxLayout(thanks);
    column->setContentsMargins(0, design::Space::pt20, 0, design::Space::pt20);
    column->setSpacing(design::Space::pt14);
    auto* seal = new QLabel(thanks);
    seal->setPixmap(
        design::ZRSymbol::pixmap(QStringLiteral("checkmark.seal.fill"), 40, ZRPalette::success(), devicePixelRatioF()));
    column->addWidget(seal, 0, Qt::AlignHCenter);
    column->addWidget(design::styledLabel(tr("Спасибо! Мы читаем каждый отзыв"), design::TextStyle::heading(), thanks),
                      0, Qt::AlignHCenter);
    close_ = new ZRButton(tr("Закрыть"), {ZRButtonKind::primary}, thanks);
    connect(close_, &QAbstractButton::clicked, this, &QDialog::accept);
    column->addWidget(close_, 0, Qt::AlignHCenter);
    return thanks;
}

// isHidden() reads the block's own flag, so the answer holds even before the sheet is on screen,
// when isVisible() would be false for both blocks.
bool FeedbackSheet::showsThanks() const { return !thanks_->isHidden(); }

void FeedbackSheet::trySend() {
    // The key shortcuts stay active while the send button is disabled or hidden, so its conditions
    // are tested again here.
    if (showsThanks() || !centre_.canSend()) return;
    centre_.send();
}

void FeedbackSheet::done(int result) {
    // Every way of closing ends the presentation; after a send it also clears the form.
    if (!closing_) {
        // Set before the centre is told: if that leads back to closeFromCentre(), the second pass
        // through done() skips this part.
        closing_ = true;
        // Read first, so that nothing done while the presentation ends can change the answer.
        const bool wasSent = centre_.phase().kind == FeedbackPhase::Kind::sent;
        centre_.setPresented(false);
        if (wasSent) centre_.reset();
    }
    QDialog::done(result);
}

void FeedbackSheet::closeFromCentre() {
    // close() leads to done(), which with this flag set calls neither setPresented() nor reset().
    closing_ = true;
    close();
}

void FeedbackSheet::refreshPhotoButton() {
    // The button needs all three conditions. Both ends of the photo job and each phase change test
    // them again; a change of session needs a call from outside.
    attachPhoto_->setEnabled(!attachingPhoto_ && centre_.canAttachCurrentPhoto() && centre_.canEdit());
}

void FeedbackSheet::attachCurrentPhoto() {
    auto work = centre_.prepareCurrentPhoto();
    // Leaves before the flag is set: without work there is no callback to clear it, and the button
    // would stay disabled.
    if (!work) return;
    // Rendering and encoding take a while: the button waits for them, so a second click adds no copy.
    attachingPhoto_ = true;
    refreshPhotoButton();
    desktop::runThenDeliver(pictureLane_, stopDecoding_.get_token(), this, std::move(work),
                            [this](std::future<zr::feedback::FeedbackCenter::CurrentPhotoAttachments> made) {
                                // Cleared before get(), which throws for a cancelled job, so the
                                // button comes back in that case too.
                                attachingPhoto_ = false;
                                refreshPhotoButton();
                                try {
                                    centre_.addCurrentPhotoAttachments(made.get());
                                } catch (const platform::CancellationError&) {
                                }
                            });
}

// True means that work was found and queued, not that the items have joined the form. A drop can
// therefore be answered before any file is read.
bool FeedbackSheet::takeItems(const QMimeData& items) {
    auto work = centre_.prepareItems(items);
    if (!work) return false;
    readOnLane(std::move(work));
    return true;
}

void FeedbackSheet::readOnLane(zr::feedback::FeedbackCenter::ItemsWork work) {
    // Files are read and pictures decoded and encoded on the lane; they join the form in order.
    desktop::runThenDeliver(pictureLane_, stopDecoding_.get_token(), this, std::move(work),
                            [this](std::future<zr::feedback::FeedbackCenter::PreparedItems> read) {
                                try {
                                    centre_.addPreparedItems(read.get());
                                } catch (const platform::CancellationError&) {
                                }
                            });
}

void FeedbackSheet::refreshForm() {
    const auto& rating = centre_.rating();
    for (int n = 1; n <= 5; ++n) {
        // With a rating of 3, stars 1 to 3 are filled and 4 and 5 are outlines; without a rating
        // all five are outlines.
        const bool filled = rating && *rating >= n;
        stars_[n - 1]->setSymbol(filled ? QStringLiteral("star.fill") : QStringLiteral("star"));
        stars_[n - 1]->setColor(filled ? ZRPalette::warning() : design::ZRPalette::textTertiary());
    }
    chips_->refresh();
    const auto message = QString::fromStdString(centre_.message());
    // setPlainText() moves the cursor to the start and clears the undo history. While the user
    // types, the texts are equal and the call is skipped.
    if (message_->toPlainText() != message) message_->setPlainText(message);
    const auto contact = QString::fromStdString(centre_.contact());
    if (contact_->text() != contact) contact_->setText(contact);
    if (report_->isChecked() != centre_.includeReport()) report_->setChecked(centre_.includeReport());
    // Whether sending is possible can depend on the form, the attachments and the phase, so each
    // of the three refreshes sets this.
    send_->setEnabled(centre_.canSend());
}

// The lane outlives the sheet, so jobs may still be waiting or running there; one stop request
// reaches all of them through their shared token.
FeedbackSheet::~FeedbackSheet() { stopDecoding_.request_stop(); }

QImage FeedbackSheet::decodedPreview(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so a photo taken with the camera turned is
    // not shown sideways.
    reader.setAutoTransform(true);
    const int keep = detail::AttachmentTile::side * 2;
    // The size usually comes from the picture's header without decoding pixels, so the reduction
    // can be set before read(). Expanding brings the shorter side to `keep`: were `keep` 100, a
    // picture of 4000 by 3000 would be read as 133 by 100. One that is within `keep` on both sides
    // is read at its own size.
    const QSize whole = reader.size();
    if (whole.isValid() && (whole.width() > keep || whole.height() > keep))
        reader.setScaledSize(whole.scaled(keep, keep, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// Answers at once: a cached picture, or a null image while decodeLater() works and later rebuilds
// the tiles. Types outside image/ start no decoding. A picture that could not be read is cached as
// a null image, so it is not tried again on each rebuild.
QImage FeedbackSheet::previewOf(const std::string& id, const std::string& type, const std::string& data) {
    if (const auto found = previews_.find(id); found != previews_.end()) return found->second;
    if (!type.starts_with("image/")) return {};
    decodeLater(id, data);
    return {};
}

void FeedbackSheet::decodeLater(const std::string& id, const std::string& data) {
    // insert() reports false for an id already on its way, so rebuilding the tiles in the meantime
    // does not queue the same picture twice.
    if (!decoding_.insert(id).second) return;
    // The job owns a copy of the bytes, because the attachment may be removed while the lane
    // works, and it uses no member of the sheet. The second function handles the result and does
    // touch the members.
    desktop::runThenDeliver(
        pictureLane_, stopDecoding_.get_token(), this,
        [bytes = QByteArray(data.data(), static_cast<qsizetype>(data.size()))] { return decodedPreview(bytes); },
        [this, id](std::future<QImage> decoded) {
            // Done before any way out of this callback; an id left in the set would never be
            // decoded again.
            decoding_.erase(id);
            QImage picture;
            try {
                picture = decoded.get();
            } catch (const platform::CancellationError&) {
                // A cancelled decode leaves no cache entry, unlike an unreadable picture.
                return;
            }
            // The attachment may have been removed during the decoding. Its picture is then
            // dropped, and the tiles need no rebuild.
            const auto& attachments = centre_.attachments();
            const bool stillAttached = std::any_of(attachments.begin(), attachments.end(),
                                                   [&](const auto& attachment) { return attachment.id == id; });
            if (!stillAttached) return;
            previews_[id] = std::move(picture);
            // The entry must be in the cache before this call: previewOf() finds it there, even
            // when it is null, and does not start the same decode again.
            refreshAttachments();
        });
}

std::vector<detail::AttachmentTile*> FeedbackSheet::tiles() const {
    std::vector<detail::AttachmentTile*> found;
    for (int i = 0; i < tileLayout_->count(); ++i)
        if (auto* tile = qobject_cast<detail::AttachmentTile*>(tileLayout_->itemAt(i)->widget())) found.push_back(tile);
    return found;
}

void FeedbackSheet::refreshAttachments() {
    // tiles() returns its own list, so taking tiles out of the layout does not disturb this loop.
    for (auto* tile : tiles()) {
        tileLayout_->removeWidget(tile);
        delete tile;
    }
    const auto& attachments = centre_.attachments();
    // Collects the pictures of the ids still attached. Replacing the cache with it after the loop
    // forgets those of removed attachments.
    std::map<std::string, QImage> kept;
    int index = 0;
    for (const auto& attachment : attachments) {
        const QImage picture = previewOf(attachment.id, attachment.type, attachment.data);
        // The cache is asked directly because a null picture may mean either still decoding or
        // unreadable, and only the unreadable one has an entry to carry over.
        if (const auto found = previews_.find(attachment.id); found != previews_.end())
            kept.emplace(attachment.id, found->second);
        auto* tile = new detail::AttachmentTile(QString::fromStdString(attachment.name), picture, tileRow_);
        connect(tile, &detail::AttachmentTile::removeRequested, this,
                [this, id = attachment.id] { centre_.removeAttachment(id); });
        tileLayout_->insertWidget(index++, tile);
    }
    previews_ = std::move(kept);
    // A hidden row takes no room in the column, so an empty list leaves no gap.
    tileRow_->setVisible(!attachments.empty());
    fitHeight();
    counter_->setText(tr("%1/6").arg(attachments.size()));
    const auto& error = centre_.attachmentError();
    attachmentError_->setText(error ? QString::fromStdString(*error) : QString());
    attachmentError_->setVisible(error.has_value());
    send_->setEnabled(centre_.canSend());
}

void FeedbackSheet::refreshPhase() {
    const auto& phase = centre_.phase();
    const bool sent = phase.kind == FeedbackPhase::Kind::sent;
    const bool failed = phase.kind == FeedbackPhase::Kind::failed;
    const bool sending = phase.kind == FeedbackPhase::Kind::sending;
    form_->setVisible(!sent);
    thanks_->setVisible(sent);
    progress_->setVisible(sending);
    // The bar is written only while sending; in other phases it is hidden and keeps its last
    // value.
    if (sending) progress_->setValue(phase.progress);
    failure_->setVisible(failed);
    if (failed) {
        // The symbol is made as tall as the font's ascent, so it fits the line of text it stands
        // in.
        const int side = QFontMetrics(failure_->font()).ascent();
        const QPixmap icon = design::ZRSymbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"), side,
                                                      ZRPalette::warning(), devicePixelRatioF());
        // The label is rich text only for its symbol: the message itself is shown as it reads.
        QString text = tr("Не удалось отправить: %1").arg(QString::fromStdString(phase.text)).toHtmlEscaped();
        // Comes after the escaping, which would otherwise turn the inserted breaks into visible
        // text. Rich text treats a bare newline as a space.
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // The symbol as an inline image, so a second line wraps under the text.
        QByteArray png;
        {
            // The inner scope ends the buffer before the bytes it wrote are encoded below.
            QBuffer buffer(&png);
            icon.save(&buffer, "PNG");
        }
        failure_->setTextFormat(Qt::RichText);
        // The side fills both width and height. The message goes in last, so a percent sign
        // followed by a digit inside it is not taken for a place to fill.
        failure_->setText(QStringLiteral("<img src=\"data:image/png;base64,%1\" width=%2 height=%2>&nbsp;%3")
                              .arg(QString::fromLatin1(png.toBase64()))
                              .arg(side)
                              .arg(text));
        // Gives assistive tools the plain message instead of the markup with its embedded image.
        failure_->setAccessibleName(tr("Не удалось отправить: %1").arg(QString::fromStdString(phase.text)));
    }
    save_->setVisible(failed);
    send_->setText(failed ? tr("Повторить") : tr("Отправить"));
    send_->setEnabled(centre_.canSend());
    // Return closes the sheet once the thank-you block is up.
    close_->setDefault(sent);
    refreshPhotoButton();
    // Comes last, because the blocks and labels switched above decide the height.
    fitHeight();
}

void FeedbackSheet::fitHeight() {
    // As tall as the content at the fixed width; the layout wraps the long texts to it.
    auto* column = layout();
    // Makes the layout take in widgets shown or hidden just before, so the height below is not
    // worked out from an earlier arrangement.
    column->activate();
    // Wrapped labels make the height depend on the width, so it is asked for the sheet's real
    // width; the plain hint serves when nothing in the layout depends on it.
    const int height = column->hasHeightForWidth() ? column->heightForWidth(sheetWidth) : column->sizeHint().height();
    setFixedHeight(height);
}

void FeedbackSheet::setDropTargeted(bool targeted) {
    if (dropTargeted_ == targeted) return;
    dropTargeted_ = targeted;
    setTextColor(hint_, targeted ? ZRPalette::accent() : design::ZRPalette::textTertiary());
    // The frame around the sheet is drawn in paintEvent(), so a change of the flag needs a
    // repaint.
    update();
}

void FeedbackSheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!dropTargeted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on its path, so a path inset by 7 paints the band from 6 to 8
    // inside the edge.
    painter.setPen(QPen(ZRPalette::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    // Drawn inside the rectangle inset by 6.
    painter.drawRoundedRect(QRectF(rect()).adjusted(7, 7, -7, -7), design::Radius::pt7, design::Radius::pt7);
}

void FeedbackSheet::keyPressEvent(QKeyEvent* event) {
    // A paste that no text field took goes to the attachments.
    if (event->matches(QKeySequence::Paste)) {
        if (const auto* data = QApplication::clipboard()->mimeData()) takeItems(*data);
        // The key counts as handled even when the clipboard held nothing to take.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FeedbackSheet::dragEnterEvent(QDragEnterEvent* event) {
    // Looks only at the kinds of data offered; whether there is anything to take is settled by
    // takeItems() at the drop. A drag refused here brings no move or drop events.
    if (!acceptable(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    setDropTargeted(true);
}

void FeedbackSheet::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptable(event->mimeData())) event->acceptProposedAction();
}

void FeedbackSheet::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

void FeedbackSheet::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here.
    setDropTargeted(false);
    if (event->mimeData() && takeItems(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace zr::ui::feedback
