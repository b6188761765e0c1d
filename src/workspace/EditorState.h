#pragma once
// What the editor shows for the selected photograph: its settings and the preset they came
// from, with an undo history per photograph. Quick successive edits (a slider drag) make one
// undo step, and the busy indicator shows only for work long enough to be noticed.
//
// Main thread only; its timers run on the clock it is given.
#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/Clock.h"
#include "settings/DavurodSettings.h"

namespace zr::workspace {

class EditorState : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        settings::DavurodSettings settings;
        std::optional<std::string> presetID;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct History {
        std::vector<Snapshot> undo;  // newest last
        std::vector<Snapshot> redo;  // newest last
        friend bool operator==(const History&, const History&) = default;
    };

    static constexpr std::size_t maxUndoSteps = 150;
    // An edit group closes this long after its last edit.
    static constexpr std::chrono::milliseconds groupPause{650};
    // Busy work shows the indicator once it has lasted this long.
    static constexpr std::chrono::milliseconds busyDelay{280};

    // Told of every change of the settings made by an edit, an undo, a redo or apply().
    using EditHandler =
        std::function<void(const settings::DavurodSettings& before, const settings::DavurodSettings& after)>;

    explicit EditorState(desktop::Clock& clock, QObject* parent = nullptr);
    ~EditorState() override;

    const settings::DavurodSettings& settings() const { return settings_; }
    // An edit: merged into the open edit group, clears the preset and is reported to onEdit.
    // Settings equal to the current ones change nothing.
    void setSettings(const settings::DavurodSettings& settings);
    const std::optional<std::string>& presetID() const { return presetID_; }
    void setPresetID(const std::optional<std::string>& presetID);
    bool isBusy() const { return isBusy_; }
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    void setOnEdit(EditHandler handler) { onEdit_ = std::move(handler); }

    // Replaces settings and preset as one undo step (presets, pasted settings, looks).
    void apply(const settings::DavurodSettings& settings, const std::optional<std::string>& presetID);
    // Shows another photograph with its own history; `leaving`'s history is kept for its
    // return. Not an edit: onEdit is not called.
    void switchPhoto(const settings::DavurodSettings& settings, const std::optional<std::string>& presetID,
                     const std::optional<QUuid>& photo, const std::optional<QUuid>& leaving);
    // Drops the kept histories of removed photographs; the current history stays.
    void forgetHistories(const std::set<QUuid>& photos);
    // An undo step for a photograph that is not on screen (settings applied to others).
    // Taken by value: a caller done with the settings moves them in.
    void pushUndoForPhoto(settings::DavurodSettings settings, std::optional<std::string> presetID, const QUuid& photo);
    void undo();
    void redo();

    // Bracket busy work; they nest, and an unmatched end leaves the count at 0.
    void beginBusy();
    void endBusy();

    // The current photograph's stacks and the kept history of another one (empty when none).
    const History& history() const { return history_; }
    History keptHistory(const QUuid& photo) const;

signals:
    void settingsChanged();
    void presetIDChanged();
    void isBusyChanged();
    void canUndoChanged();
    void canRedoChanged();

private:
    Snapshot current() const { return {settings_, presetID_}; }
    void extendGroup(Snapshot before);
    void commitGroup();
    void pushUndo(Snapshot snapshot);
    void refreshUndoFlags();
    void applyQuietly(const Snapshot& snapshot);
    // Assigns without taking it for an edit; settings before the preset.
    void assign(const Snapshot& snapshot);
    void setBusy(bool busy);
    static void trimUndo(std::vector<Snapshot>& undo);

    settings::DavurodSettings settings_;
    std::optional<std::string> presetID_;
    bool isBusy_ = false;
    bool canUndo_ = false;
    bool canRedo_ = false;
    EditHandler onEdit_;
    History history_;
    std::map<QUuid, History> histories_;
    std::optional<Snapshot> groupStart_;
    std::unique_ptr<desktop::Clock::Timer> groupTimer_;
    std::unique_ptr<desktop::Clock::Timer> busyTimer_;
    int busyCount_ = 0;
};

}  // namespace zr::workspace
