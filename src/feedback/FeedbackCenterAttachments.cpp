// The ways attachments come into the form: the file chooser, paste and drop, and the photo
// open in the editor.
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "feedback/FeedbackCenter.h"
#include "feedback/FeedbackText.h"
#include "platform/Uuid.h"

namespace zr::feedback {

void FeedbackCenter::chooseFiles() {
    if (!desktop_.dialogs) return;
    desktop::OpenFilesRequest request;
    request.allowsMany = true;
    request.allowsFolders = false;
    QPointer<FeedbackCenter> guard(this);
    desktop_.dialogs->chooseFilesToOpen(request, [guard](std::vector<std::filesystem::path> files) {
        if (!guard || files.empty()) return;
        guard->setAttachmentError(std::nullopt);
        for (const auto& file : files) {
            try {
                // The count limit ends the batch: the files after it are not read.
                if (!guard->addAttachment(attachmentFromFile(file))) return;
            } catch (const FeedbackAttachmentError& error) {
                guard->setAttachmentError(error.text());
            }
        }
    });
}

bool FeedbackCenter::attachFile(const std::filesystem::path& file) {
    try {
        return addAttachment(attachmentFromFile(file));
    } catch (const FeedbackAttachmentError& error) {
        setAttachmentError(error.text());
        return true;
    }
}

bool FeedbackCenter::acceptItems(const QMimeData& items) {
    if (!canEdit()) return false;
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
    if (files.empty() && imageFormat.isEmpty()) return false;
    setAttachmentError(std::nullopt);
    // Unlike the chooser, every item is tried: each one past the limit shows the count message.
    for (const auto& file : files) attachFile(file);
    if (!imageFormat.isEmpty()) {
        const QByteArray data = items.data(imageFormat);
        if (!data.isEmpty()) {
            try {
                addAttachment(attachmentFromImageData(
                    std::string_view(data.constData(), static_cast<std::size_t>(data.size())), {}));
            } catch (const FeedbackAttachmentError& error) {
                setAttachmentError(error.text());
            }
        }
    }
    return true;
}

bool FeedbackCenter::canAttachCurrentPhoto() const {
    const auto workspace = workspace_.lock();
    return workspace && workspace->hasOpenSession();
}

void FeedbackCenter::addCurrentPhoto() {
    const auto workspace = workspace_.lock();
    if (!workspace) return;
    const auto photo = workspace->selectedPhoto();
    if (!photo) return;
    setAttachmentError(std::nullopt);
    const auto longer = std::max(photo->width, photo->height);
    const double scale = longer <= 1 ? 1.0 : std::min(double(attachmentMaxSide) / double(longer), 1.0);
    const auto stem = splitFileName(photo->fileName).stem;
    for (const bool before : {true, false}) {
        std::optional<std::string> bytes;
        if (const auto image = workspace->renderPreview(before, scale))
            bytes = encodeJPEGWithinBudget(*image, attachmentByteBudget, attachmentMaxSide);
        if (!bytes) {
            setAttachmentError(FeedbackAttachmentError::unreadable(photo->fileName).text());
            continue;
        }
        FeedbackAttachment attachment{platform::makeUUIDText(), stem + (before ? "-до" : "-после") + ".jpg",
                                      "image/jpeg", std::move(*bytes)};
        if (!addAttachment(std::move(attachment))) return;
    }
}

}  // namespace zr::feedback
