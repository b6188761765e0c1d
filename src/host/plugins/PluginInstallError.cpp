/*
 * Builds the error for an unreadable plug-in list, with the backup's name both inside the Russian
 * user message and kept separately.
 */
#include "host/plugins/PluginInstallError.h"

namespace zr::host::plugins {

PluginInstallError PluginInstallError::registryUnreadable(std::string backupName) {
    std::string message =
        "файл списка плагинов Photoshop (PS.json) повреждён и оставлен без изменений, копия: «" + backupName + "»";
    // The message is already complete here, so moving the name out cannot change its text.
    return PluginInstallError(std::move(message), std::move(backupName));
}

}  // namespace zr::host::plugins
