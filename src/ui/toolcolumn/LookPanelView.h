#pragma once
// The colour look group: a header with the look's summary that opens and closes it, and a card
// listing no look, the built-in and own looks (and the photograph's look when this computer does
// not have it), importing .cube files from the file chooser or dropped on the card, and, while a
// look is chosen, its strength and skin protection. Choosing and resetting are one undo step
// each; the sliders are ordinary edits.
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "looks/LookChoice.h"
#include "settings/look/LookSettings.h"

class QAbstractButton;
class QVBoxLayout;

namespace zr::desktop {
class Lane;
}

namespace zr::platform {
class UserDefaults;
}

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::design {
class ZRButton;
class ZRIconButton;
class ZRSlider;
}  // namespace zr::ui::design

namespace zr::ui::toolcolumn {

namespace detail {
class LookCard;
class LookHeader;
class LookRow;
}  // namespace detail

class LookListModel;

class LookPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* sectionOpenKey = "looks.sectionOpen";

    // The workspace imports .cube files; `listLane` lists the catalogue's looks again (after an
    // import, when the section opens). `catalog` and `listLane` outlive the panel.
    LookPanelView(workspace::WorkspaceModel& workspace, looks::LookCatalog& catalog, platform::UserDefaults& defaults,
                  desktop::Lane& listLane, QWidget* parent = nullptr);
    ~LookPanelView() override;

    bool isOpen() const;
    void toggleSection();
    void choose(const looks::LookChoice& choice);
    void resetStrengths();
    void showImportPanel();
    // Has the workspace import the .cube files among the files; true when there was one. The
    // last look added is chosen once the looks were listed again.
    bool importCubes(const std::vector<std::filesystem::path>& files);
    bool importCubes(const QList<QUrl>& urls);

    const looks::LookSettings& remembered() const { return remembered_; }
    const looks::LookChoiceList& list() const { return list_; }
    // The look with its strengths at their defaults (id, name and model kept).
    static looks::LookSettings withDefaultStrengths(const looks::LookSettings& look);

    QAbstractButton* header() const;
    QWidget* card() const;
    design::ZRIconButton* resetButton() const { return reset_; }
    design::ZRButton* importButton() const { return import_; }
    design::ZRSlider* strengthSlider() const { return strength_; }
    design::ZRSlider* protectionSlider() const { return protect_; }
    // The list's rows, top to bottom.
    std::vector<QAbstractButton*> rows() const;

private:
    const looks::LookSettings& look() const;
    void refresh();
    void present(bool force);
    void rebuildList();
    std::vector<detail::LookRow*> lookRows() const;
    void writeLook(const looks::LookSettings& look);
    design::ZRSlider* makeSlider(bool strength);
    // An import ended: the looks are listed again, then the last one added is chosen.
    void imported(const std::vector<looks::LookChoice>& added);

    workspace::WorkspaceModel& workspace_;
    LookListModel* looks_;  // the listed looks, read again only on import and on opening
    platform::UserDefaults& defaults_;
    looks::LookSettings remembered_;
    looks::LookSettings shown_;
    int revision_ = 0;
    int builtRevision_ = -1;
    looks::LookChoiceList list_;
    // The last look imported, chosen once the looks were listed again.
    std::optional<looks::LookChoice> importedChoice_;

    detail::LookHeader* header_;
    detail::LookCard* card_;
    QWidget* listBox_;
    QVBoxLayout* listLayout_;
    design::ZRIconButton* reset_;
    design::ZRButton* import_;
    QWidget* sliders_;
    design::ZRSlider* strength_;
    design::ZRSlider* protect_;
    // The look whose row held the keyboard focus when the list was last made anew.
    std::optional<std::string> refocus_;
};

}  // namespace zr::ui::toolcolumn
