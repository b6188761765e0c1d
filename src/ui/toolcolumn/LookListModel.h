#pragma once
// The catalogue's looks as the panel lists them, read once and again only when reloaded (after an
// import, when the section opens): a slider step reads this copy and neither lists the look store
// on disk nor takes the library's lock. A reload lists on the lane and the copy changes when the
// listing comes back; until then the panel shows the looks it had.
#include <QObject>

#include <stop_token>
#include <vector>

#include "looks/LookChoice.h"

namespace zr::desktop {
class Lane;
}

namespace zr::ui::toolcolumn {

class LookListModel : public QObject {
    Q_OBJECT
public:
    struct Listing {
        std::vector<looks::LookChoice> builtIn;
        std::vector<looks::LookChoice> mine;
    };

    // Lists the catalogue once, at once; `catalog` and `lane` outlive this model.
    LookListModel(looks::LookCatalog& catalog, desktop::Lane& lane, QObject* parent = nullptr);
    ~LookListModel() override;

    const std::vector<looks::LookChoice>& builtIn() const { return listing_.builtIn; }
    const std::vector<looks::LookChoice>& mine() const { return listing_.mine; }
    looks::LookCatalog& catalog() const { return catalog_; }

    // Lists the catalogue again on the lane; `changed` when the entries differ, then `listed`.
    void reload();
    // On any thread: the catalogue guards its own store.
    static Listing list(looks::LookCatalog& catalog);

signals:
    void changed();
    // A reload's listing came back (changed or not).
    void listed();

private:
    void take(Listing listing);

    looks::LookCatalog& catalog_;
    desktop::Lane& lane_;
    std::stop_source stopListings_;
    Listing listing_;
};

}  // namespace zr::ui::toolcolumn
