#pragma once
// What the editor shows while there are no photographs: the resume card while the previous work
// can be resumed (it comes in from the top edge and leaves through it with a fade), the what's-new
// card, the drop zone, the hints for the host applications (only when one is found) and the
// plug-in offer, in a column on a soft accent glow.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/design/PaintCache.h"
#include "ui/editor/PluginOfferCard.h"
#include "ui/editor/ResumeCard.h"

class QHBoxLayout;
class QVBoxLayout;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::editor {

class DropZone;

class EmptyWorkspaceView : public QWidget {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    struct Setup {
        WidgetFactory whatsNew;                         // none: no card
        PluginOfferCard::Installer plugins;             // none: nothing offered
        session::ThumbnailCache* thumbnails = nullptr;  // for the resume card
        ResumeCard::WallClock now;                      // none: the system's clock
    };

    EmptyWorkspaceView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent = nullptr);

    ResumeCard* resumeCard() const { return resume_; }
    QWidget* whatsNewCard() const { return whatsNew_; }
    DropZone* dropZone() const { return dropZone_; }
    PluginOfferCard* offerCard() const { return offer_; }
    bool hostHintsShown() const;

signals:
    // The add button asks for the workspace's panel that adds photographs.
    void addPhotosRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshResume();
    // Adds a card centred in the column.
    void addCentred(QWidget* card);

    workspace::WorkspaceModel& model_;
    Setup setup_;
    QVBoxLayout* column_;
    QHBoxLayout* resumeRow_;
    QPointer<ResumeCard> resume_;
    QWidget* whatsNew_ = nullptr;
    DropZone* dropZone_;
    QWidget* hints_;
    PluginOfferCard* offer_;
    bool placed_ = false;
    design::PaintCache glow_;
};

}  // namespace zr::ui::editor
