#pragma once
// The batch grid's rows: one per photograph of the workspace, in list order, keyed by the
// photograph's identifier. Every status write replaces the workspace's whole list, so the model
// matches rows by identifier and announces only the rows whose photograph or side-copy flag
// changed (the status text follows from the two); added and removed photographs become inserted and removed rows.
#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

#include <filesystem>
#include <string>
#include <vector>

#include "workspace/PhotoItem.h"

namespace zr::batch {
class BatchController;
}
namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::batch {

class BatchGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,  // QUuid
        statusKindRole,             // int of PhotoItem::Status::Kind
        sideCopyRole,               // bool
    };

    BatchGridModel(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display and accessible text: the file name; accessible description and tool tip: the status.
    QVariant data(const QModelIndex& index, int role) const override;

    // What the grid keeps of a row's photograph: what its cell shows, no more (a photograph's own
    // settings are large and a list may hold thousands).
    struct Row {
        QUuid id;
        // The path's text: a path object keeps its parts as well, several allocations a row.
        std::string url;
        workspace::PhotoItem::Status status = workspace::PhotoItem::Status::idle();
        bool ownSettings = false;
        bool isEdited = false;
        bool isSaved = false;
        bool sideCopy = false;
        bool operator==(const Row&) const = default;
    };

    const Row& rowAt(int row) const { return rows_[std::size_t(row)]; }
    // The row as a photograph for the views that take one (its own settings only as present).
    workspace::PhotoItem photoAt(int row) const;
    bool isSideCopy(int row) const { return rows_[std::size_t(row)].sideCopy; }
    const QUuid& idAt(int row) const { return rows_[std::size_t(row)].id; }
    // Made when asked: only the cells on screen and screen readers ask.
    QString statusText(int row) const;
    int rowOf(const QUuid& id) const;

    // Matches the workspace's list and the controller's side copies again.
    void follow();

private:
    Row rowFor(const workspace::PhotoItem& photo) const;
    bool isCurrent(const Row& row, const workspace::PhotoItem& photo) const;

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    std::vector<Row> rows_;
};

}  // namespace zr::ui::batch
