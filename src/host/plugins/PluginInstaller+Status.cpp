/*
 * Reports the state of the three hosts for the views, brings installed plug-ins up to date, and
 * words the result messages. The status methods only look at the disk and build text, while
 * refreshInstalledPlugins changes files, running its steps in a fixed order and keeping a failure
 * in one installation from stopping the next. The views' texts are in Russian.
 */
#include <system_error>

#include "host/plugins/PluginInstaller.h"
#include "platform/Files.h"

namespace zr::host::plugins {

PluginStatus PluginInstaller::photoshopStatus() const {
    const auto folders = photoshopFolders();
    const auto panel = installedPanelVersion();
    long long withScripts = 0;
    for (const auto& folder : folders)
        if (hasAllScripts(folder)) ++withScripts;
    // The panel or a complete set of scripts in a single Photoshop folder is enough to count as
    // installed.
    PluginStatus status{.host = PluginHost::photoshop,
                        .hostInstalled = !folders.empty(),
                        .pluginInstalled = panel.has_value() || withScripts > 0,
                        .detail = {}};
    // Without Photoshop the text says only that, but pluginInstalled may still be true from a
    // panel left in the user's folder.
    if (folders.empty()) {
        status.detail = "Photoshop не найден в папке «Программы»";
        return status;
    }
    status.detail = panel ? "Панель: «Плагины → Zorvika Davurod AI»" : "Панель не установлена";
    status.detail += " · ";
    // With two Photoshop folders and all scripts in one of them this reads "(1 из 2)". A folder
    // with only some of the scripts is not counted.
    status.detail += withScripts > 0 ? "сценарии: «Файл → Сценарии» (" + std::to_string(withScripts) + " из " +
                                           std::to_string(folders.size()) + ")"
                                     : "сценарии не установлены";
    return status;
}

// The text follows the plug-in first and the host second, so an installed plug-in gets its usage
// hint even when Lightroom Classic is not found.
PluginStatus PluginInstaller::lightroomStatus() const {
    const auto version = installedLightroomPluginVersion();
    const bool host = isLightroomClassicInstalled();
    return {.host = PluginHost::lightroom,
            .hostInstalled = host,
            .pluginInstalled = version.has_value(),
            .detail = version ? "«Файл → Дополнения плагина → Zorvika Davurod AI» и шаг экспорта"
                      : host ? "Плагин не установлен"
                             : "Lightroom Classic не найден"};
}

PluginStatus PluginInstaller::captureOneStatus() const {
    // Capture One needs nothing installed: its plug-in counts as present whenever it is.
    const bool installed = isCaptureOneInstalled();
    return {.host = PluginHost::captureOne,
            .hostInstalled = installed,
            .pluginInstalled = installed,
            .detail =
                "Плагин не нужен: «Изображение → Редактировать с помощью → Zorvika Davurod AI», затем "
                "«Готово — в Capture One» вернёт фото"};
}

std::vector<PluginStatus> PluginInstaller::pluginStatuses() const {
    return {photoshopStatus(), lightroomStatus(), captureOneStatus()};
}

void PluginInstaller::refreshInstalledPlugins() const {
    // Every failure is dropped: what a failed step left stays, and the next launch tries again.
    bool panelHandled = false;
    std::error_code error;
    // The marker asks for a panel even where none is installed, which panelNeedsRefresh alone
    // would not lead to.
    if (std::filesystem::exists(panelRequestMarker(), error)) {
        try {
            installPhotoshopPanel();
            // Removed only after the installation returned; an exception skips this line.
            std::filesystem::remove(panelRequestMarker(), error);
            panelHandled = true;
        } catch (const std::exception&) {
            // The request stays for the next launch.
        }
    }
    // Done before this run makes a staging folder of its own, and even when the plug-in turns out
    // to need no refresh.
    removeAbandonedLightroomStaging();
    if (lightroomPluginNeedsRefresh()) {
        try {
            installLightroomPlugin();
        } catch (const std::exception&) {
        }
    }
    // A panel installed on request a moment ago is not installed a second time.
    if (!panelHandled && panelNeedsRefresh()) {
        try {
            installPhotoshopPanel();
        } catch (const std::exception&) {
        }
    }
    // Only scripts that are there already, in folders this user may write: never a prompt.
    for (const auto& folder : photoshopFolders()) {
        const auto scripts = folder / "Presets/Scripts";
        // A folder with an incomplete set is passed over, so a refresh does not bring back scripts
        // the user has removed.
        if (!hasAllScripts(folder) || !platform::mayWrite(scripts)) continue;
        try {
            copyPhotoshopScripts(scripts);
        } catch (const std::exception&) {
        }
    }
    registerWithCaptureOne();
}

// A missing panelFailure means success. The scripts are mentioned independently of it, so a
// message can report a failed panel and added scripts together.
std::string photoshopInstallMessage(const std::optional<std::string>& panelFailure, bool scriptsAdded) {
    std::string message =
        panelFailure ? "Панель Photoshop установить не удалось: " + *panelFailure : "Панель Photoshop установлена";
    if (scriptsAdded) message += ", сценарии добавлены в «Файл → Сценарии»";
    return message + ". Перезапустите Photoshop";
}

// Here too nullopt means success, and a text is the reason for the failure.
std::string lightroomInstallMessage(const std::optional<std::string>& failure) {
    return failure ? "Не удалось установить плагин Lightroom: " + *failure
                   : "Плагин Lightroom установлен. Перезапустите Lightroom Classic";
}

}  // namespace zr::host::plugins
