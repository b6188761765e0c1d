#pragma once
// The catalogue's looks as the panel lists them, read once and again only when reloaded (after an
// import, when the section opens): a slider step reads this copy and neither lists the look store
// on disk nor takes the library's lock. With a lane, a reload lists there and the copy changes
// when the listing comes back; until then the panel shows the looks it had.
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

    // Lists the catalogue once, at once; `catalog` and `lane` outlive this model. Without a lane
    // reloads list at once too.
    explicit LookListModel(looks::LookCatalog& catalog, QObject* parent = nullptr, desktop::Lane* lane = nullptr);
    ~LookListModel() override;

    const std::vector<looks::LookChoice>& builtIn() const { return listing_.builtIn; }
    const std::vector<looks::LookChoice>& mine() const { return listing_.mine; }
    looks::LookCatalog& catalog() const { return catalog_; }

    // Lists the catalogue again, on the lane when there is one; `changed` when the entries differ.
    void reload();
    // A listing made elsewhere (on the lane, after an import there); `changed` when it differs.
    void take(Listing listing);
    // On any thread: the catalogue guards its own store.
    static Listing list(looks::LookCatalog& catalog);

signals:
    void changed();

private:
    looks::LookCatalog& catalog_;
    desktop::Lane* lane_;
    std::stop_source stopListings_;
    Listing listing_;
};

}  // namespace zr::ui::toolcolumn
