#pragma once
// A drop's data turned into files on disk: file URLs as they are, image data without a file
// stored in the import folder under a name no file there has yet.
#include <QByteArray>

#include <filesystem>
#include <string>
#include <vector>

#include "workspace/DropDelivery.h"

class QMimeData;

namespace zr::workspace {

// What a drop carried, copied out of its data on the main thread.
struct DroppedItems {
    std::vector<std::filesystem::path> files;  // local files, in drop order
    int unreadable = 0;                        // URLs that name no local file
    struct ImageData {
        QByteArray bytes;
        std::string extension;  // without the dot; empty when the type names none
    };
    std::vector<ImageData> images;  // only when the drop names no URL at all
};

// Main thread: what the drop's data holds.
DroppedItems readDroppedItems(const QMimeData& data);

// Whether a drag is worth taking: a local file URL among its URLs, or image data when it names
// no URL at all (a text or a web link is refused before anything is read).
bool canAcceptDrop(const QMimeData& data);

// The Pictures folder (the home folder when there is none), "Zorvika Davurod AI", "Импорт".
std::filesystem::path dropImportFolder();

// Any thread: the dropped files, and each image stored in the folder (made when missing) as
// "Фото.<ext>", else "Фото 2.<ext>", …; an image that cannot be stored counts as missing.
DropDelivery storeDroppedItems(const DroppedItems& items, const std::filesystem::path& folder);

// Writes the bytes as folder/base.ext, or the first free "base n.ext" (n = 2, 3, …); never
// replaces a file, even one that appears meanwhile. Throws std::filesystem::filesystem_error.
std::filesystem::path storeUniquely(const QByteArray& bytes, const std::filesystem::path& folder,
                                    const std::string& base, const std::string& extension);

}  // namespace zr::workspace
