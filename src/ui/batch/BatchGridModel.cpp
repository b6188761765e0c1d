/*
 * Keeps list-model rows in step with the workspace's photographs, rerunning follow when the list
 * or the batch counts change. rowFor makes the kept copy of a photograph, isCurrent tells whether
 * that copy still matches, and follow uses both to turn a new list into remove, insert, change or
 * reset notices. The status text is not kept: statusText rebuilds a photograph from the row
 * through photoAt and asks the controller. The side-copy flag comes from the controller and the
 * other fields from the workspace; both are held by reference and must outlive the model.
 */
#include "ui/batch/BatchGridModel.h"

#include <QHash>
#include <QSet>

#include "batch/BatchController.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {

BatchGridModel::BatchGridModel(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, QObject* parent)
    : QAbstractListModel(parent), workspace_(workspace), batch_(batch) {
    connect(&workspace_, &workspace::WorkspaceModel::photosChanged, this, &BatchGridModel::follow);
    connect(&batch_, &zr::batch::BatchController::countsChanged, this, &BatchGridModel::follow);
    rows_.reserve(workspace_.photos().size());
    // Filled without insert notices: no view can be attached to a model still being constructed.
    for (const auto& photo : workspace_.photos()) rows_.push_back(rowFor(photo));
}

int BatchGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant BatchGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(std::filesystem::path(row.url).filename().string());
        case Qt::AccessibleDescriptionRole:
        case Qt::ToolTipRole:
            return statusText(index.row());
        case idRole:
            return row.id;
        case statusKindRole:
            return int(row.status.kind());
        case sideCopyRole:
            return row.sideCopy;
        default:
            return {};
    }
}

// A linear search; -1 means that no row has the identifier, so check the result before passing it
// to rowAt or photoAt, which do not check their range.
int BatchGridModel::rowOf(const QUuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return int(i);
    return -1;
}

BatchGridModel::Row BatchGridModel::rowFor(const workspace::PhotoItem& photo) const {
    // The values go in by position, so their order must match the fields of Row. A field added
    // here needs its comparison in isCurrent too, or a change in it alone is never announced.
    return Row{photo.id,
               photo.url.native(),
               photo.status,
               photo.settings.has_value(),
               photo.isEdited,
               photo.isSaved,
               batch_.sideCopies().contains(photo.id)};
}

bool BatchGridModel::isCurrent(const Row& row, const workspace::PhotoItem& photo) const {
    // Compared in place: every status write brings the whole list again.
    return row.id == photo.id && row.url == photo.url.native() && row.status == photo.status &&
           row.ownSettings == photo.settings.has_value() && row.isEdited == photo.isEdited &&
           row.isSaved == photo.isSaved && row.sideCopy == batch_.sideCopies().contains(photo.id);
}

workspace::PhotoItem BatchGridModel::photoAt(int row) const {
    const Row& kept = rows_[std::size_t(row)];
    workspace::PhotoItem photo;
    photo.id = kept.id;
    photo.url = kept.url;
    photo.status = kept.status;
    // Default settings, there only to make has_value() true; their values say nothing about the
    // photograph.
    if (kept.ownSettings) photo.settings.emplace();
    photo.isEdited = kept.isEdited;
    photo.isSaved = kept.isSaved;
    return photo;
}

QString BatchGridModel::statusText(int row) const { return batch_.statusText(photoAt(row)); }

// Three passes: removals, insertions, changes. The first two leave rows_ with the same identifiers
// in the same order as photos, which lets the last pair them by index.
void BatchGridModel::follow() {
    const auto& photos = workspace_.photos();
    // Photographs gone from the list: removed rows, a contiguous run at a time.
    QSet<QUuid> present;
    present.reserve(qsizetype(photos.size()));
    for (const auto& photo : photos) present.insert(photo.id);
    // Goes from the end so that an erase does not shift the rows still to be checked. With rows A
    // B C D and only A and D present, D is kept, then C and B go as one run, first = 1 and i = 2,
    // and the walk resumes at 0.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (present.contains(rows_[std::size_t(i)].id)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !present.contains(rows_[std::size_t(first - 1)].id)) --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // New photographs: inserted at their place, as long as the kept ones stay in order.
    QHash<QUuid, std::size_t> kept;
    // Positions as they are before any insertion; they are compared with next, which counts kept
    // rows only, so inserted rows do not disturb the check.
    for (std::size_t i = 0; i < rows_.size(); ++i) kept.insert(rows_[i].id, i);
    std::size_t next = 0;  // the next kept row expected
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto found = kept.find(photos[i].id);
        if (found == kept.end()) {
            // The first i rows already match the first i photographs, so i is at most rows_.size()
            // and a valid place to insert.
            beginInsertRows({}, int(i), int(i));
            rows_.insert(rows_.begin() + std::ptrdiff_t(i), rowFor(photos[i]));
            endInsertRows();
            continue;
        }
        // Rows A B C against photographs A C B: A is found at 0 as expected, then C at 2 where 1
        // was expected, so the rows are reset.
        if (found.value() != next) {
            // The kept photographs were reordered: start over.
            beginResetModel();
            rows_.clear();
            rows_.reserve(photos.size());
            for (const auto& photo : photos) rows_.push_back(rowFor(photo));
            endResetModel();
            return;
        }
        ++next;
    }
    // Same rows in the same order: announce the changed ones only.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (isCurrent(rows_[i], photos[i])) continue;
        // Replaced before the signal, since views may read the row again while handling it.
        rows_[i] = rowFor(photos[i]);
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed);
    }
}

}  // namespace zr::ui::batch
