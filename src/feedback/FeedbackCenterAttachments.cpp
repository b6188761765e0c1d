// The ways attachments come into the form: the file chooser, paste and drop, and the photo
// open in the editor.
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "feedback/FeedbackCenter.h"
#include "feedback/FeedbackText.h"
#include "platform/Uuid.h"

namespace zr::feedback {

// Asks the chooser for files and builds the work that reads them. The work holds only the paths
// and the free room, not the centre, so it can run on any thread. When `read` is given, its owner
// must run the work and bring the result back to addPreparedItems on the main thread.
void FeedbackCenter::chooseFiles(std::function<void(ItemsWork)> read) {
    if (!desktop_.dialogs) return;
    desktop::OpenFilesRequest request;
    request.allowsMany = true;
    request.allowsFolders = false;
    // The answer may come after the centre is gone; the QPointer then reads as null.
    QPointer<FeedbackCenter> guard(this);
    desktop_.dialogs->chooseFilesToOpen(
        request, [guard, read = std::move(read)](std::vector<std::filesystem::path> files) {
            // The form is checked when the files arrive, since a submission can have begun while
            // the dialog was open.
            if (!guard || files.empty() || !guard->canEdit()) return;
            // With 4 attached the room is 2. The inner min keeps the unsigned difference from
            // wrapping if the list is ever over the limit.
            const std::size_t room = maxFormAttachments - std::min(maxFormAttachments, guard->attachments().size());
            ItemsWork work = [files = std::move(files), room] {
                PreparedItems prepared;
                prepared.endsAtLimit = true;
                std::size_t taken = 0;
                for (const auto& file : files) {
                    // The count limit ends the batch: the files after it are not read.
                    if (taken == room) {
                        prepared.passedLimit = true;
                        break;
                    }
                    try {
                        prepared.read.emplace_back(attachmentFromFile(file));
                        // Only files that could be read use up room: with room for 2, a good file,
                        // a bad one and two more good ones end at the fourth, which is not opened.
                        ++taken;
                    } catch (const FeedbackAttachmentError& error) {
                        prepared.read.emplace_back(error);
                    }
                }
                return prepared;
            };
            if (read) {
                read(std::move(work));
            } else {
                guard->addPreparedItems(work());
            }
        });
}

// True also covers an unreadable file, as its message has then been set; false comes only from
// addAttachment refusing.
bool FeedbackCenter::attachFile(const std::filesystem::path& file) {
    try {
        return addAttachment(attachmentFromFile(file));
    } catch (const FeedbackAttachmentError& error) {
        setAttachmentError(error.text());
        return true;
    }
}

bool FeedbackCenter::acceptItems(const QMimeData& items) {
    const ItemsWork work = prepareItems(items);
    if (!work) return false;
    addPreparedItems(work());
    return true;
}

// Copies what it needs out of the items, so the work no longer depends on them. Local files win
// over image data: a clipboard offering both gives just the files, while a web address with
// image/png beside it gives the picture.
FeedbackCenter::ItemsWork FeedbackCenter::prepareItems(const QMimeData& items) const {
    if (!canEdit()) return {};
    std::vector<std::filesystem::path> files;
    for (const auto& url : items.urls())
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    QString imageFormat;
    if (files.empty()) {
        const auto formats = items.formats();
        const auto found = std::find_if(formats.begin(), formats.end(), [](const QString& format) {
            return format.startsWith(QLatin1String("image/"));
        });
        if (found != formats.end()) imageFormat = *found;
    }
    if (files.empty() && imageFormat.isEmpty()) return {};
    const QByteArray image = imageFormat.isEmpty() ? QByteArray() : items.data(imageFormat);
    return [files = std::move(files), image] {
        PreparedItems prepared;
        // Unlike the chooser, every item is tried: each one past the limit shows the count message.
        for (const auto& file : files) {
            try {
                prepared.read.emplace_back(attachmentFromFile(file));
            } catch (const FeedbackAttachmentError& error) {
                prepared.read.emplace_back(error);
            }
        }
        if (!image.isEmpty()) {
            try {
                prepared.read.emplace_back(attachmentFromImageData(
                    std::string_view(image.constData(), static_cast<std::size_t>(image.size())), {}));
            } catch (const FeedbackAttachmentError& error) {
                prepared.read.emplace_back(error);
            }
        }
        return prepared;
    };
}

void FeedbackCenter::addPreparedItems(PreparedItems prepared) {
    if (!canEdit()) return;
    // Clears the message of an earlier attempt, so that what remains belongs to this batch.
    setAttachmentError(std::nullopt);
    for (auto& item : prepared.read) {
        if (auto* attachment = std::get_if<FeedbackAttachment>(&item)) {
            // The form may have filled meanwhile; a full form gives the count message.
            if (!addAttachment(std::move(*attachment)) && prepared.endsAtLimit) return;
        } else {
            setAttachmentError(std::get<FeedbackAttachmentError>(item).text());
        }
    }
    // Set last, so that the count message replaces that of a file that failed to read.
    if (prepared.passedLimit) setAttachmentError(FeedbackAttachmentError::tooMany().text());
}

bool FeedbackCenter::canAttachCurrentPhoto() const {
    const auto workspace = workspace_.lock();
    return workspace && workspace->hasOpenSession();
}

FeedbackCenter::CurrentPhotoWork FeedbackCenter::prepareCurrentPhoto() {
    const auto workspace = workspace_.lock();
    if (!workspace) return {};
    const auto photo = workspace->selectedPhoto();
    if (!photo) return {};
    const auto longer = std::max(photo->width, photo->height);
    // Shrinks only: a longer side of twice attachmentMaxSide gives 0.5, a smaller photo stays at
    // 1.0. The test for 1 or less keeps a zero size out of the division.
    const double scale = longer <= 1 ? 1.0 : std::min(double(attachmentMaxSide) / double(longer), 1.0);
    // The renders take what they need from the workspace now; only they run later.
    auto before = workspace->previewRendering(true, scale);
    auto after = workspace->previewRendering(false, scale);
    return [fileName = photo->fileName, before = std::move(before), after = std::move(after)] {
        CurrentPhotoAttachments result;
        result.fileName = fileName;
        const auto stem = splitFileName(fileName).stem;
        // Before comes first, so the pair is added in that order; a stem of IMG_1 gives
        // IMG_1-до.jpg and IMG_1-после.jpg.
        for (const auto& [render, suffix] : {std::pair{&before, "-до"}, std::pair{&after, "-после"}}) {
            std::optional<std::string> bytes;
            if (*render)
                if (const auto image = (*render)())
                    bytes = encodeJPEGWithinBudget(*image, attachmentByteBudget, attachmentMaxSide);
            // No bytes means the render was empty, gave no image or could not be encoded within
            // the budget. The other side is still made, so one failure costs one attachment.
            if (!bytes) {
                result.unreadable = true;
                continue;
            }
            result.made.push_back({{}, stem + suffix + ".jpg", "image/jpeg", std::move(*bytes)});
        }
        return result;
    };
}

void FeedbackCenter::addCurrentPhotoAttachments(CurrentPhotoAttachments attachments) {
    if (!canEdit()) return;
    setAttachmentError(std::nullopt);
    // Set before the sides are added, so that a full form's count message can replace it.
    if (attachments.unreadable) setAttachmentError(FeedbackAttachmentError::unreadable(attachments.fileName).text());
    for (auto& attachment : attachments.made) {
        attachment.id = platform::makeUUIDText();
        if (!addAttachment(std::move(attachment))) return;
    }
}

void FeedbackCenter::addCurrentPhoto() {
    if (const auto work = prepareCurrentPhoto()) addCurrentPhotoAttachments(work());
}

}  // namespace zr::feedback
