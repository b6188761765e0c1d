// What an edit of the selected photograph's settings sets off, and the heal brush's marks.
#include <cmath>

#include "settings/StickyTaste.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// NaN counts as a change: a taste that is not a number must not linger unsaved.
bool tasteDiffers(const settings::DavurodSettings& a, const settings::DavurodSettings& b) {
    return !(a.master == b.master) || !(a.mix.skin == b.mix.skin) || !(a.mix.face == b.mix.face) ||
           !(a.mix.shape == b.mix.shape);
}

bool toolEnabled(const settings::DavurodSettings& values, settings::DavurodTool tool) {
    return settings::DavurodSettings::withToolRecord(tool, [&](auto member) { return (values.*member).enabled; });
}

}  // namespace

void WorkspaceModel::editorDidEdit(const settings::DavurodSettings& before, const settings::DavurodSettings& after) {
    archiveDirty_ = true;
    if (const auto prefetching = prefetcher()) prefetching->noteActivity();

    if (tasteDiffers(before, after)) {
        tasteSource_ = settings::DavurodSettings::defaults();
        tasteSource_.master = after.master;
        tasteSource_.mix = after.mix;
        settings::StickyTaste::save(after, *services_.defaults);
    }
    if (!session_ && isOpening_) editedWhileOpening_ = true;
    if (maskTool_ && !toolEnabled(after, *maskTool_)) setMaskTool(std::nullopt);
    if (maskPowder_ && !after.powder.enabled) setMaskPowder(false);

    // Brush marks and face overrides alone keep a synced photograph synced.
    if (selectedID_ && settings::withoutPhotoMarks(before) != settings::withoutPhotoMarks(after)) {
        syncedPhotos_.erase(*selectedID_);
        syncOrigins_.erase(*selectedID_);
    }
    markSelectedEdited();

    const settings::DavurodSettings key = after.makeCorrectionsKey();
    if (before.makeCorrectionsKey() == key) {
        // Only strengths or the look changed: the built corrections still hold.
        requestSettingsRedraw();
        return;
    }
    if (session_ && corrections_) {
        if (const RecentCorrections::Entry* kept = recentCorrections_.find(key)) {
            // An undo, a redo or an edit back to a state built moments ago: shown at once.
            setCorrections(kept->corrections, kept->serial);
            correctionsKey_ = key;
            setBuildPending(false);
            if (selectedID_) events_.correctionsBuilt.send(*selectedID_);
            requestSettingsRedraw();
            return;
        }
    }
    if (before.heal.spots != after.heal.spots) requestSettingsRedraw();
    if (!session_) return;
    setBuildPending(true);
    if (!buildRunning_ && seams_.startBuild) {
        seams_.startBuild();
    } else if (buildRunning_) {
        // Retouched small at once, not after the full-size build under way.
        buildSmallFirst(editor_.settings(), true);
    }
}

void WorkspaceModel::markSelectedEdited() {
    const auto index = selectedIndex();
    if (!index) return;
    if (!session_ && !isOpening_) return;
    PhotoItem& photo = photos_[*index];
    // Later edits stay in the editor until they are committed.
    if (photo.isEdited && !photo.isSaved && photo.settings) return;
    photo.isEdited = true;
    photo.isSaved = false;
    photo.settings = editor_.settings();
    photo.presetID = editor_.presetID();
    emit photosChanged();
    photosDidChange();
}

void WorkspaceModel::applyBrushMark(settings::BrushMode mode, double x, double y, double radius) {
    if (!session_) return;
    const settings::DavurodSettings& current = editor_.settings();
    // Only the spot list is copied per dab; a dab that collapses into the previous one (most of a
    // slow stroke) costs no copy of the settings.
    std::vector<settings::HealSpot> spots = current.heal.spots;
    const DabOutcome outcome = applyBrushDab(spots, {mode, x, y, radius}, session_->width, session_->height);
    if (outcome == DabOutcome::ignored) return;
    // Each dab switches healing on, so marks always take effect.
    if (outcome == DabOutcome::unchanged && current.heal.enabled) return;
    settings::DavurodSettings next = current;
    next.heal.enabled = true;
    next.heal.spots = std::move(spots);
    if (next == current) return;
    editor_.setSettings(next);
}

std::vector<BrushMark> WorkspaceModel::brushMarksInImage() const {
    if (!session_) return {};
    return workspace::brushMarksInImage(editor_.settings().heal.spots, session_->width, session_->height);
}

void WorkspaceModel::clearBrushMarks() {
    if (editor_.settings().heal.spots.empty()) return;
    settings::DavurodSettings cleared = editor_.settings();
    cleared.heal.spots.clear();
    editor_.apply(cleared, std::nullopt);
}

void WorkspaceModel::addRemovalMark(double x, double y) {
    applyBrushMark(settings::BrushMode::remove, x, y, brushSize_ / 2);
}

void WorkspaceModel::setCorrections(std::optional<corrections::WorkCorrections> corrections, std::uint64_t serial) {
    corrections_ = std::move(corrections);
    correctionsSerial_ = !corrections_ ? 0 : serial != 0 ? serial : ++lastCorrectionsSerial_;
    refreshDecisionCounts();
}

void WorkspaceModel::rememberCorrections() {
    if (corrections_ && correctionsKey_) recentCorrections_.keep(*correctionsKey_, *corrections_, correctionsSerial_);
}

void WorkspaceModel::refreshDecisionCounts() {
    // Counted from markers without a place: only decisions matter to the legend.
    std::vector<DecisionMarker> markers;
    if (corrections_) {
        markers.reserve(corrections_->decisions.size());
        for (const auto& decision : corrections_->decisions) markers.push_back({decision, {}, 0});
    }
    const DecisionCounts counts = countDecisions(markers);
    if (counts == decisionCounts_) return;
    decisionCounts_ = counts;
    emit decisionCountsChanged();
}

bool WorkspaceModel::canShowDecisionMap() const { return decisionMap_ && session_ && corrections_; }

std::vector<DecisionMarker> WorkspaceModel::decisionMarkers() const {
    if (!canShowDecisionMap()) return {};
    return decisionMarkersInImage(corrections_->decisions, session_->width, session_->height);
}

void WorkspaceModel::toggleDecision(const DecisionMarker& marker) {
    if (!session_) return;
    const settings::DavurodSettings& current = editor_.settings();
    settings::DavurodSettings next = current;
    next.heal.enabled = true;
    next.heal.spots =
        marker.decision.flipSpots(current.heal.spots, settings::SpotOrigin::flip, session_->width, session_->height);
    // A flip that changes nothing must not leave an empty undo step behind.
    if (next == current) return;
    editor_.apply(next, std::nullopt);
}

}  // namespace zr::workspace
