/*
 * Keeps a copy of the catalogue's looks, filled directly in the constructor and afterwards by
 * listings that run on the lane and are delivered back to this model.
 */
#include "ui/toolcolumn/LookListModel.h"

#include "desktop/Lane.h"

namespace zr::ui::toolcolumn {

LookListModel::LookListModel(looks::LookCatalog& catalog, desktop::Lane& lane, QObject* parent)
    : QObject(parent), catalog_(catalog), lane_(lane), listing_(list(catalog)) {}

// Asks a listing still under way to stop, since its delivery is meant for this model.
LookListModel::~LookListModel() { stopListings_.request_stop(); }

LookListModel::Listing LookListModel::list(looks::LookCatalog& catalog) {
    Listing listing;
    listing.builtIn = catalog.listBuiltIn();
    listing.mine = catalog.listMine();
    return listing;
}

void LookListModel::reload() {
    desktop::runThenDeliver(
        lane_, stopListings_.get_token(), this, [&catalog = catalog_] { return list(catalog); },
        [this](std::future<Listing> listing) {
            // Stopped, or a store that could not be read: the looks shown stay.
            try {
                take(listing.get());
            } catch (...) {
                return;
            }
            emit listed();
        });
}

void LookListModel::take(Listing listing) {
    // Equal lists emit nothing, so the panel isn't rebuilt. Otherwise the copy is replaced before
    // the signal, and receivers read the new looks.
    if (listing.builtIn == listing_.builtIn && listing.mine == listing_.mine) return;
    listing_ = std::move(listing);
    emit changed();
}

}  // namespace zr::ui::toolcolumn
