#pragma once
// The right-hand column of the editor, 340 pt wide: the news card, the preset bar, the Auto
// button with the status row and undo and redo, then a scrolling area with the quick-controls
// desk, the four tool groups (open or closed as the person left them, else by their default)
// and the look panel, and a footer with sync and reset of all tools. While the photo list is
// empty it shows the welcome card instead. Preset sheets and questions are presented over its
// window; announcements of the cards become the workspace's notices while the tools are shown.
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <optional>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/ToolColumnSection.h"
#include "ui/design/ZRPanelBackground.h"
#include "ui/toolcolumn/ToolColumnPreferences.h"
#include "ui/toolcolumn/ToolColumnRules.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zr::desktop {
class Lane;
}
namespace zr::platform {
class UserDefaults;
}
namespace zr::looks {
class LookCatalog;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRMotion;
class ZRSymbolButton;
}  // namespace zr::ui::design
namespace zr::ui::presets {
class PresetBar;
class QuestionPort;
}  // namespace zr::ui::presets

namespace zr::ui::toolcolumn {

class ToolColumnGroupHeader;
class ToolColumnStatusRow;
class ToolColumnWelcome;
class LookPanelView;
class PowderCardView;
class QuickControlsView;
class ToolCardView;

class ToolColumnView : public design::ZRPanelBackground {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    struct Setup {
        platform::UserDefaults* defaults = nullptr;  // required: the two view preferences, the look panel's
        WidgetFactory whatsNew;                      // the news card at the top; none: no card
        WidgetFactory healFooter;                    // the heal card's brush panel; none: no footer
        // The look slot shows the look panel when looks are enabled and both are given; the
        // workspace imports .cube files.
        looks::LookCatalog* lookCatalog = nullptr;
        desktop::Lane* lookListLane = nullptr;  // the look panel lists the catalogue again here
        bool looksEnabled = true;
        presets::QuestionPort* questions = nullptr;  // none: message boxes
    };

    static constexpr int columnWidth = 340;

    ToolColumnView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent = nullptr);
    ~ToolColumnView() override;

    // ---- The column's operations.
    bool isSectionOpen(ToolColumnSection section) const;
    void setSectionOpen(ToolColumnSection section, bool open);
    SectionCounts sectionCounts(ToolColumnSection section) const;
    std::optional<QString> toolNote(settings::DavurodTool tool) const;
    std::optional<QString> powderNote() const;
    QString statusText() const;
    void toggleToolMask(settings::DavurodTool tool);
    void togglePowderMask();
    const ToolColumnPreferences& preferences() const { return preferences_; }

    // ---- Its parts.
    bool isWelcomeShown() const;
    ToolColumnWelcome* welcome() const { return welcome_; }
    presets::PresetBar* presetBar() const { return presetBar_; }
    design::ZRSymbolButton* autoButton() const { return auto_; }
    ToolColumnStatusRow* statusRow() const { return status_; }
    QScrollArea* scrollArea() const { return scroll_; }
    ToolColumnGroupHeader* header(ToolColumnSection section) const;
    // None while its group was never opened.
    ToolCardView* card(settings::DavurodTool tool) const;
    PowderCardView* powderCard() const { return powder_; }
    QuickControlsView* quickControls() const { return quick_; }
    QWidget* facesSlot() const { return facesSlot_; }
    LookPanelView* lookPanel() const { return look_; }
    QWidget* whatsNewCard() const { return whatsNew_; }
    design::ZRSymbolButton* syncButton() const { return sync_; }
    design::ZRSymbolButton* resetAllButton() const { return resetAll_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Group {
        ToolColumnGroupHeader* header = nullptr;
        QWidget* body = nullptr;  // made when first opened
        QVBoxLayout* layout = nullptr;
        design::ZRMotion* reveal = nullptr;  // the body's share of its height
    };

    QWidget* makeTools();
    void buildGroupBody(ToolColumnSection section);
    std::optional<PhotoFacts> photoFacts() const;
    void showPage();
    void refreshGroups();
    void refreshCards();
    void refreshStatus();
    void refreshFooter();
    void describe();

    workspace::WorkspaceModel& model_;
    Setup setup_;
    ToolColumnPreferences preferences_;
    QStackedLayout* pages_;
    ToolColumnWelcome* welcome_;
    QWidget* tools_;
    QWidget* whatsNew_ = nullptr;
    presets::PresetBar* presetBar_ = nullptr;
    design::ZRSymbolButton* auto_ = nullptr;
    ToolColumnStatusRow* status_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QuickControlsView* quick_ = nullptr;
    QWidget* facesSlot_ = nullptr;
    PowderCardView* powder_ = nullptr;
    LookPanelView* look_ = nullptr;
    std::map<ToolColumnSection, Group> groups_;
    std::map<settings::DavurodTool, ToolCardView*> cards_;
    design::ZRSymbolButton* sync_ = nullptr;
    design::ZRSymbolButton* resetAll_ = nullptr;
    QMetaObject::Connection announcements_;
};

}  // namespace zr::ui::toolcolumn
