#pragma once
// The small values the workspace publishes beside its photo list: the screen it shows, the
// canvas backdrop, the transient notice, the preset a photograph started from and the questions
// it must ask before acting.
#include <QUuid>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"

namespace zr::workspace {

enum class WorkspaceMode { editor, batch, review };
std::string_view rawValue(WorkspaceMode mode);
std::optional<WorkspaceMode> workspaceModeFromRaw(std::string_view raw);

enum class CanvasBackdrop { black, dark, medium, light };
std::string_view rawValue(CanvasBackdrop backdrop);
std::optional<CanvasBackdrop> canvasBackdropFromRaw(std::string_view raw);

struct Notice {
    enum class Tone { info, success, warning };
    QUuid id = QUuid::createUuid();
    std::string text;
    Tone tone = Tone::info;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// The preset a photograph's settings started from, with the settings it brought (no heal spots,
// no face overrides).
struct PresetBase {
    std::string id;
    settings::DavurodSettings settings;
    friend bool operator==(const PresetBase&, const PresetBase&) = default;
};

// A question the window asks before the workspace acts; only the fields of its kind are set.
struct Confirmation {
    enum class Kind {
        applyToAll,
        deletePreset,
        overwritePreset,
        removePhotos,
        clearList,
        replaceOriginals,
        resetAll,
        stopBatch,
    };
    Kind kind = Kind::resetAll;
    int edited = 0;                                 // applyToAll
    int untouched = 0;                              // applyToAll
    std::optional<settings::DavurodPreset> preset;  // deletePreset, overwritePreset
    std::set<QUuid> photos;                         // removePhotos
    std::optional<std::string> name;                // removePhotos: the one photograph's file name
    int count = 0;                                  // clearList, replaceOriginals
    int unsaved = 0;                                // clearList

    static Confirmation removePhotos(std::set<QUuid> photos, std::optional<std::string> name) {
        Confirmation c;
        c.kind = Kind::removePhotos;
        c.photos = std::move(photos);
        c.name = std::move(name);
        return c;
    }
    static Confirmation clearList(int count, int unsaved) {
        Confirmation c;
        c.kind = Kind::clearList;
        c.count = count;
        c.unsaved = unsaved;
        return c;
    }
    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

}  // namespace zr::workspace
