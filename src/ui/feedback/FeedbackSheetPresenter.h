#pragma once
// Shows the feedback sheet over the main window while the centre is presenting it: a new sheet
// each time, closed again when the centre stops presenting. The sheet reads again whether the
// current photo can be attached when told (the window wires the workspace's session changes).
#include <QObject>
#include <QPointer>

#include "ui/feedback/FeedbackSheet.h"

namespace zr::desktop {
class Lane;
}

namespace zr::feedback {
class FeedbackCenter;
}

namespace zr::ui::feedback {

class FeedbackSheetPresenter : public QObject {
    Q_OBJECT
public:
    // The sheets read attached files and decode their pictures on `pictureLane`, which outlives
    // the presenter.
    FeedbackSheetPresenter(zr::feedback::FeedbackCenter& centre, QWidget* window, desktop::Lane& pictureLane,
                           QObject* parent = nullptr);
    ~FeedbackSheetPresenter() override;

    // The sheet on screen; null while none is.
    FeedbackSheet* sheet() const { return sheet_; }
    // Reads again whether the current photo can be attached (the session changed).
    void refreshPhotoButton();

private:
    void follow();

    zr::feedback::FeedbackCenter& centre_;
    QPointer<QWidget> window_;
    desktop::Lane& pictureLane_;
    QPointer<FeedbackSheet> sheet_;
};

}  // namespace zr::ui::feedback
