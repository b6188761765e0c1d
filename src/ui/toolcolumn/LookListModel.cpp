#include "ui/toolcolumn/LookListModel.h"

namespace zr::ui::toolcolumn {

LookListModel::LookListModel(looks::LookCatalog& catalog, QObject* parent)
    : QObject(parent), catalog_(catalog), builtIn_(catalog_.listBuiltIn()), mine_(catalog_.listMine()) {}

void LookListModel::reload() {
    auto builtIn = catalog_.listBuiltIn();
    auto mine = catalog_.listMine();
    if (builtIn == builtIn_ && mine == mine_) return;
    builtIn_ = std::move(builtIn);
    mine_ = std::move(mine);
    emit changed();
}

}  // namespace zr::ui::toolcolumn
