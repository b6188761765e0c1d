#pragma once
// The catalogue's looks as the panel lists them, read once and again only when reloaded (after an
// import, when the section opens): a slider step reads this copy and neither lists the look store
// on disk nor takes the library's lock.
#include <QObject>

#include <vector>

#include "looks/LookChoice.h"

namespace zr::ui::toolcolumn {

class LookListModel : public QObject {
    Q_OBJECT
public:
    // Lists the catalogue once; `catalog` outlives this model.
    explicit LookListModel(looks::LookCatalog& catalog, QObject* parent = nullptr);

    const std::vector<looks::LookChoice>& builtIn() const { return builtIn_; }
    const std::vector<looks::LookChoice>& mine() const { return mine_; }

    // Lists the catalogue again; `changed` when the entries differ.
    void reload();

signals:
    void changed();

private:
    looks::LookCatalog& catalog_;
    std::vector<looks::LookChoice> builtIn_;
    std::vector<looks::LookChoice> mine_;
};

}  // namespace zr::ui::toolcolumn
