#pragma once
// The batch grid's rows: one per photograph of the workspace, in list order, keyed by the
// photograph's identifier. Every status write replaces the workspace's whole list, so the model
// matches rows by identifier and announces only the rows whose photograph, side-copy flag or
// status text changed; added and removed photographs become inserted and removed rows.
#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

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

    const workspace::PhotoItem& photoAt(int row) const { return rows_[std::size_t(row)].photo; }
    bool isSideCopy(int row) const { return rows_[std::size_t(row)].sideCopy; }
    QString statusText(int row) const { return rows_[std::size_t(row)].status; }
    int rowOf(const QUuid& id) const;

    // Matches the workspace's list and the controller's side copies again.
    void follow();

private:
    struct Row {
        workspace::PhotoItem photo;
        bool sideCopy = false;
        QString status;
        bool operator==(const Row&) const = default;
    };
    Row rowFor(const workspace::PhotoItem& photo) const;

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    std::vector<Row> rows_;
};

}  // namespace zr::ui::batch
