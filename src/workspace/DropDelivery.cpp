#include "workspace/DropDelivery.h"

namespace zr::workspace {

std::optional<std::string> DropDelivery::problemText() const {
    if (missing < 1) return std::nullopt;
    if (!urls.empty())
        return "Не все фото пришли из перетаскивания: не хватает " + std::to_string(missing) +
               ". Сохраните их на диск и перетащите из файлового менеджера";
    if (timedOut)
        return "Программа, из которой перетащили фото, так и не передала файл. Сохраните фото на диск и перетащите его "
               "из файлового менеджера";
    return "Программа, из которой перетащили фото, не смогла передать файл. Сохраните фото на диск и перетащите его из "
           "файлового менеджера";
}

}  // namespace zr::workspace
