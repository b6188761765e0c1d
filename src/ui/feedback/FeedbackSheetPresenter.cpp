/*
 * Mirrors the centre's presented state in at most one sheet: follow() runs once at construction
 * and again on isPresentedChanged, creating and opening a sheet or asking the current one to
 * close. sheet_ is a QPointer, so it turns null once the closed sheet deletes itself.
 */
#include "ui/feedback/FeedbackSheetPresenter.h"

#include "feedback/FeedbackCenter.h"
#include "ui/design/FocusReturn.h"
#include "ui/feedback/FeedbackSheet.h"

namespace zr::ui::feedback {

FeedbackSheetPresenter::FeedbackSheetPresenter(zr::feedback::FeedbackCenter& centre, QWidget* window,
                                               desktop::Lane& pictureLane, QObject* parent)
    : QObject(parent), centre_(centre), window_(window), pictureLane_(pictureLane) {
    connect(&centre_, &zr::feedback::FeedbackCenter::isPresentedChanged, this, &FeedbackSheetPresenter::follow);
    // Catches a presentation that began before the connection existed.
    follow();
}

void FeedbackSheetPresenter::refreshPhotoButton() {
    if (sheet_) sheet_->refreshPhotoButton();
}

// Deleting null is harmless when no sheet is open.
FeedbackSheetPresenter::~FeedbackSheetPresenter() { delete sheet_.data(); }

void FeedbackSheetPresenter::follow() {
    if (centre_.isPresented()) {
        if (sheet_) return;
        sheet_ = new FeedbackSheet(centre_, pictureLane_, window_);
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        design::returnFocusAfter(*sheet_, window_);
        sheet_->open();
    } else if (sheet_) {
        // Closed by the centre: the sheet's own close then finds the presentation already over.
        sheet_->closeFromCentre();
    }
}

}  // namespace zr::ui::feedback
