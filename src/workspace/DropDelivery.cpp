/*
 * Picks the message for an incomplete drop by how much of it came and whether time ran out.
 */
#include "workspace/DropDelivery.h"

#include "desktop/LocalizedText.h"

namespace zr::workspace {

std::optional<std::string> DropDelivery::problemText() const {
    if (missing < 1) return std::nullopt;
    // Tested before the timeout, so a drop that brought two files and ran out of time with missing
    // = 1 reports a shortfall of 1, not that the file never came.
    if (!urls.empty())
        return desktop::localizedText(
                   "Не все фото пришли из перетаскивания: не хватает %lld. Сохраните их на диск и "
                   "перетащите из файлового менеджера",
                   {static_cast<long long>(missing)})
            .toStdString();
    if (timedOut)
        return desktop::localizedText(
                   "Программа, из которой перетащили фото, так и не передала файл. Сохраните фото "
                   "на диск и перетащите его из файлового менеджера")
            .toStdString();
    return desktop::localizedText(
               "Программа, из которой перетащили фото, не смогла передать файл. Сохраните фото на "
               "диск и перетащите его из файлового менеджера")
        .toStdString();
}

}  // namespace zr::workspace
