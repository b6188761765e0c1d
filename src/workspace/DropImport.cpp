/*
 * Takes a drop in two steps: readDroppedItems copies what is needed out of the Qt data, and
 * storeDroppedItems turns that copy into paths, writing image bytes to disk where there was no
 * file. canAcceptDrop answers earlier, during the drag, by the same preference for URLs over image
 * data. The functions share no state; DroppedItems carries everything from the first step to the
 * second.
 */
#include "workspace/DropImport.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include "platform/Files.h"

namespace zr::workspace {

namespace {

std::filesystem::path candidateName(const std::filesystem::path& folder, const std::string& base,
                                    const std::string& extension, int number) {
    // The first candidate has no number: base "Фото" with "png" gives "Фото.png" for 1 and "Фото
    // 2.png" for 2.
    std::string name = number < 2 ? base : base + " " + std::to_string(number);
    if (!extension.empty()) name += "." + extension;
    return folder / name;
}

}  // namespace

DroppedItems readDroppedItems(const QMimeData& data) {
    DroppedItems items;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            // Any other scheme names nothing on this machine.
            if (url.isLocalFile()) {
                items.files.emplace_back(url.toLocalFile().toStdString());
            } else {
                ++items.unreadable;
            }
        }
        // Returning here keeps image data out of any drop with URLs, even when none of them is
        // local, so files and images are never both filled.
        return items;
    }
    const QMimeDatabase types;
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QStringLiteral("image/"))) continue;
        const QMimeType type = types.mimeTypeForName(format);
        // Only the first image format in the source's order is taken, so one drop gives at most
        // one image. A type with no preferred suffix leaves the extension empty, and
        // storeDroppedItems then uses "jpg".
        items.images.push_back({data.data(format), type.preferredSuffix().toStdString()});
        break;
    }
    return items;
}

bool canAcceptDrop(const QMimeData& data) {
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        // One local URL is enough. In a mixed drop the web links are still accepted here, then
        // counted as unreadable by readDroppedItems.
        return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    }
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QStringLiteral("image/")); });
}

std::filesystem::path dropImportFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return std::filesystem::path(pictures.toStdString()) / "Zorvika Davurod AI" / "Импорт";
}

std::filesystem::path storeUniquely(const QByteArray& bytes, const std::filesystem::path& folder,
                                    const std::string& base, const std::string& extension) {
    platform::AtomicWriteOptions options;
    // The existence check below cannot cover a file created between it and the commit. Refusing to
    // overwrite at the commit closes that gap, and the resulting file_exists error moves the loop
    // to the next number.
    options.beforeCommit = [] { return platform::Overwrite::refuse; };
    for (int number = 1;; ++number) {
        const auto candidate = candidateName(folder, base, extension, number);
        std::error_code error;
        if (std::filesystem::exists(candidate, error) || error) continue;
        try {
            platform::writeFileAtomically(
                candidate,
                [&bytes](platform::FileSink& sink) { sink.write(bytes.constData(), std::size_t(bytes.size())); },
                options);
            return candidate;
        } catch (const std::filesystem::filesystem_error& failure) {
            // Taken meanwhile: the next number.
            if (failure.code() != std::errc::file_exists) throw;
        }
    }
}

DropDelivery storeDroppedItems(const DroppedItems& items, const std::filesystem::path& folder) {
    DropDelivery delivery;
    delivery.urls = items.files;
    delivery.missing = items.unreadable;
    if (items.images.empty()) return delivery;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const DroppedItems::ImageData& image : items.images) {
        try {
            delivery.urls.push_back(
                storeUniquely(image.bytes, folder, "Фото", image.extension.empty() ? "jpg" : image.extension));
        } catch (const std::filesystem::filesystem_error&) {
            ++delivery.missing;
        }
    }
    return delivery;
}

}  // namespace zr::workspace
