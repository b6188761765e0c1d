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
    // ---- Presets, settings across photos, the batch.
    static Confirmation applyToAll(int edited, int untouched) {
        Confirmation c;
        c.kind = Kind::applyToAll;
        c.edited = edited;
        c.untouched = untouched;
        return c;
    }
    static Confirmation deletePreset(settings::DavurodPreset preset) {
        Confirmation c;
        c.kind = Kind::deletePreset;
        c.preset = std::move(preset);
        return c;
    }
    static Confirmation overwritePreset(settings::DavurodPreset preset) {
        Confirmation c;
        c.kind = Kind::overwritePreset;
        c.preset = std::move(preset);
        return c;
    }
    static Confirmation replaceOriginals(int count) {
        Confirmation c;
        c.kind = Kind::replaceOriginals;
        c.count = count;
        return c;
    }
    static Confirmation of(Kind kind) {
        Confirmation c;
        c.kind = kind;
        return c;
    }
    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// ---- Presets and settings across photos.

// What the preset bar shows for the selected photograph.
struct PresetState {
    enum class Kind { automatic, builtIn, user, custom };
    Kind kind = Kind::custom;
    std::optional<settings::DavurodPreset> preset;
    bool modified = false;
    // The file name of the photograph whose settings were copied here, while not edited since.
    std::optional<std::string> syncedFrom;
    friend bool operator==(const PresetState&, const PresetState&) = default;
};

// The save or rename sheet of the preset gallery.
struct PresetSheet {
    enum class Kind { save, rename };
    Kind kind = Kind::save;
    bool forNewPhotos = false;                      // save
    std::optional<settings::DavurodPreset> preset;  // rename
    // "save", or "rename-" and the preset's id.
    std::string identifier() const { return kind == Kind::save ? "save" : "rename-" + (preset ? preset->id : ""); }
    friend bool operator==(const PresetSheet&, const PresetSheet&) = default;
};

// What the sync sheet shows: the source photograph and how many others could receive.
struct SyncRequest {
    QUuid id = QUuid::createUuid();
    std::string sourceName;
    int others = 0;
    int untouched = 0;
    friend bool operator==(const SyncRequest&, const SyncRequest&) = default;
};

enum class SyncScope { all, untouched };

}  // namespace zr::workspace
