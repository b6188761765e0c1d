/*
 * Holds the settings and preset on screen and records each change as a snapshot of both. An edit
 * through setSettings opens a group whose starting snapshot becomes an undo step only when
 * commitGroup runs, from the timer or at the start of apply, switchPhoto, undo and redo. Those
 * last four then install a snapshot through assign, which sends the change signals without opening
 * a group. The undo flags are recomputed after the stacks or the open group change.
 */
#include "workspace/EditorState.h"

#include <utility>

namespace zr::workspace {

EditorState::EditorState(desktop::Clock& clock, QObject* parent)
    : QObject(parent), settings_(settings::DavurodSettings::defaults()), presetID_("auto"),
      groupTimer_(clock.makeTimer()), busyTimer_(clock.makeTimer()) {}

EditorState::~EditorState() = default;

void EditorState::setSettings(const settings::DavurodSettings& settings) {
    if (settings == settings_) return;
    settings::DavurodSettings before = std::exchange(settings_, settings);
    emit settingsChanged();
    // The snapshot must take the preset before it is cleared below, so that undo brings back the
    // preset along with the settings.
    extendGroup({before, presetID_});
    // An edited photograph no longer shows a preset.
    if (presetID_) setPresetID(std::nullopt);
    if (onEdit_) onEdit_(before, settings_);
}

void EditorState::setPresetID(const std::optional<std::string>& presetID) {
    if (presetID == presetID_) return;
    presetID_ = presetID;
    emit presetIDChanged();
}

void EditorState::apply(const settings::DavurodSettings& settings, const std::optional<std::string>& presetID) {
    // Closes a pending drag as its own step, so that one undo reverts the preset and the next the
    // drag.
    commitGroup();
    Snapshot wanted{settings, presetID};
    if (wanted == current()) return;
    pushUndo(current());
    applyQuietly(wanted);
}

void EditorState::switchPhoto(const settings::DavurodSettings& settings, const std::optional<std::string>& presetID,
                              const std::optional<QUuid>& photo, const std::optional<QUuid>& leaving) {
    // Edits still pending belong to the photograph being left.
    commitGroup();
    // Stored before the lookup, so switching to the photograph being left finds its history again.
    // With no leaving photograph the current history is discarded.
    if (leaving) histories_[*leaving] = history_;
    auto kept = photo ? histories_.find(*photo) : histories_.end();
    history_ = kept != histories_.end() ? kept->second : History{};
    assign({settings, presetID});
    refreshUndoFlags();
}

void EditorState::forgetHistories(const std::set<QUuid>& photos) {
    for (const auto& photo : photos) histories_.erase(photo);
}

void EditorState::pushUndoForPhoto(settings::DavurodSettings settings, std::optional<std::string> presetID,
                                   const QUuid& photo) {
    // Creates an empty history when the photograph has none kept yet.
    History& kept = histories_[photo];
    kept.undo.push_back({std::move(settings), std::move(presetID)});
    trimUndo(kept.undo);
    kept.redo.clear();
}

void EditorState::undo() {
    // Makes an unfinished drag the newest step, so undo reverts it at once instead of waiting for
    // the pause.
    commitGroup();
    if (history_.undo.empty()) return;
    Snapshot target = std::move(history_.undo.back());
    history_.undo.pop_back();
    history_.redo.push_back(current());
    applyQuietly(target);
}

void EditorState::redo() {
    // Closing a group that changed something clears the redo stack, so redo right after a fresh
    // edit finds nothing.
    commitGroup();
    if (history_.redo.empty()) return;
    Snapshot target = std::move(history_.redo.back());
    history_.redo.pop_back();
    // No trim is needed: undo and redo only move steps between the stacks, so together they stay
    // within maxUndoSteps.
    history_.undo.push_back(current());
    applyQuietly(target);
}

void EditorState::beginBusy() {
    // Only the outermost begin starts the delay; nested work does not postpone the indicator.
    if (busyCount_++ > 0) return;
    busyTimer_->startOnce(busyDelay, [this] {
        if (busyCount_ >= 1) setBusy(true);
    });
}

void EditorState::endBusy() {
    if (busyCount_ >= 2) {
        --busyCount_;
        return;
    }
    busyCount_ = 0;
    // Work that ends within busyDelay stops the timer before it fires, so the indicator never
    // appears.
    busyTimer_->stop();
    setBusy(false);
}

EditorState::History EditorState::keptHistory(const QUuid& photo) const {
    auto kept = histories_.find(photo);
    return kept != histories_.end() ? kept->second : History{};
}

void EditorState::extendGroup(Snapshot before) {
    // Only the first edit of a group sets its start. Twenty slider changes less than 650 ms apart
    // become one step back to the state before the first.
    if (!groupStart_) {
        groupStart_ = std::move(before);
        refreshUndoFlags();
    }
    // The group closes a pause after its last edit, however long it lasted.
    groupTimer_->startOnce(groupPause, [this] { commitGroup(); });
}

void EditorState::commitGroup() {
    groupTimer_->stop();
    std::optional<Snapshot> start = std::exchange(groupStart_, std::nullopt);
    // Edits that cancelled each other out leave no step.
    if (start && !(*start == current())) {
        // The comparison includes the preset: dragging a slider away and back while "auto" is set
        // still leaves a step, since the edit cleared the preset.
        pushUndo(std::move(*start));
    } else {
        refreshUndoFlags();
    }
}

void EditorState::pushUndo(Snapshot snapshot) {
    history_.undo.push_back(std::move(snapshot));
    trimUndo(history_.undo);
    history_.redo.clear();
    refreshUndoFlags();
}

void EditorState::trimUndo(std::vector<Snapshot>& undo) {
    // Drops the oldest steps from the front: with 151 entries, the first one goes.
    if (undo.size() > maxUndoSteps) undo.erase(undo.begin(), undo.end() - maxUndoSteps);
}

void EditorState::refreshUndoFlags() {
    // An open group counts as undoable although it is not on the stack yet, because undo commits
    // it first.
    bool undoable = !history_.undo.empty() || groupStart_.has_value();
    bool redoable = !history_.redo.empty();
    if (undoable != canUndo_) {
        canUndo_ = undoable;
        emit canUndoChanged();
    }
    if (redoable != canRedo_) {
        canRedo_ = redoable;
        emit canRedoChanged();
    }
}

void EditorState::applyQuietly(const Snapshot& snapshot) {
    settings::DavurodSettings before = settings_;
    assign(snapshot);
    refreshUndoFlags();
    // A step that changes only the preset is not reported to the handler.
    if (!(before == settings_) && onEdit_) onEdit_(before, settings_);
}

void EditorState::assign(const Snapshot& snapshot) {
    if (!(snapshot.settings == settings_)) {
        settings_ = snapshot.settings;
        emit settingsChanged();
    }
    setPresetID(snapshot.presetID);
}

void EditorState::setBusy(bool busy) {
    if (busy == isBusy_) return;
    isBusy_ = busy;
    emit isBusyChanged();
}

}  // namespace zr::workspace

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_EditorState.cpp"
