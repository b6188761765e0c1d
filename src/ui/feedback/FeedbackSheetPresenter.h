#pragma once
// Shows the feedback sheet over the main window while the centre is presenting it: a new sheet
// each time, closed again when the centre stops presenting. The sheet reads again whether the
// current photo can be attached whenever the workspace's session changes.
#include <QObject>
#include <QPointer>

#include "ui/feedback/FeedbackSheet.h"

namespace zr::feedback {
class FeedbackCenter;
}

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::feedback {

class FeedbackSheetPresenter : public QObject {
    Q_OBJECT
public:
    // `workspace` may be null (no session changes to follow).
    FeedbackSheetPresenter(zr::feedback::FeedbackCenter& centre, QWidget* window, workspace::WorkspaceModel* workspace,
                           QObject* parent = nullptr);
    ~FeedbackSheetPresenter() override;

    // The sheet on screen; null while none is.
    FeedbackSheet* sheet() const { return sheet_; }

private:
    void follow();

    zr::feedback::FeedbackCenter& centre_;
    QPointer<QWidget> window_;
    QPointer<FeedbackSheet> sheet_;
};

}  // namespace zr::ui::feedback
