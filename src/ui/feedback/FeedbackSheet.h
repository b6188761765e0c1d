#pragma once
// The feedback form over the main window: rating, tag chips, message, attachments, contact and
// the technical report switch, then the send with its progress, its failure and a thank-you
// block. Every value is the centre's; every control calls one of its operations. Closing the
// sheet in any way ends the centre's presentation, and after a send also clears the form.
#include <QDialog>
#include <QImage>

#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "feedback/FeedbackCenter.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace zr::desktop {
class Lane;
}

namespace zr::ui::design {
class ZRButton;
class ZRPlainButton;
class ZRProgressBar;
class ZRToggleRow;
}  // namespace zr::ui::design

namespace zr::ui::feedback {

namespace detail {
class AttachmentTile;
class FlowChips;
}  // namespace detail

class FeedbackSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;

    // Attached files are read and pictures decoded on `pictureLane` at the size their tiles show,
    // and the current photo is rendered and encoded there; the lane outlives the sheet.
    FeedbackSheet(zr::feedback::FeedbackCenter& centre, desktop::Lane& pictureLane, QWidget* parent = nullptr);
    ~FeedbackSheet() override;

    // An attachment's bytes as the tile's picture: decoded straight to twice the tile (enough for
    // a scale of 2), never whole; null when they are not a readable image.
    static QImage decodedPreview(const QByteArray& bytes);

    // Reads again whether the current photo can be attached (the workspace's session changed).
    void refreshPhotoButton();
    // Closes the sheet because the centre stopped presenting it: nothing is written back.
    void closeFromCentre();

    bool isDropTargeted() const { return dropTargeted_; }
    bool showsThanks() const;

    // Parts, for tests and for the presenter.
    const std::vector<design::ZRPlainButton*>& stars() const { return stars_; }
    detail::FlowChips* chips() const { return chips_; }
    QPlainTextEdit* messageEditor() const { return message_; }
    QLineEdit* contactField() const { return contact_; }
    design::ZRToggleRow* reportSwitch() const { return report_; }
    design::ZRButton* attachPhotoButton() const { return attachPhoto_; }
    design::ZRButton* addFilesButton() const { return addFiles_; }
    QLabel* counter() const { return counter_; }
    QLabel* dropHint() const { return hint_; }
    QLabel* attachmentErrorLabel() const { return attachmentError_; }
    std::vector<detail::AttachmentTile*> tiles() const;
    design::ZRProgressBar* progressBar() const { return progress_; }
    QLabel* failureLabel() const { return failure_; }
    design::ZRButton* saveButton() const { return save_; }
    design::ZRButton* cancelButton() const { return cancel_; }
    design::ZRButton* sendButton() const { return send_; }
    design::ZRButton* closeButton() const { return close_; }

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeForm();
    QWidget* makeThanks();
    void trySend();
    void setDropTargeted(bool targeted);
    void refreshForm();
    void refreshAttachments();
    void refreshPhase();
    void fitHeight();
    QImage previewOf(const std::string& id, const std::string& type, const std::string& data);
    void decodeLater(const std::string& id, const std::string& data);
    void attachCurrentPhoto();
    // A paste or drop: true when something is taken (on the picture lane when there is one).
    bool takeItems(const QMimeData& items);
    void readOnLane(zr::feedback::FeedbackCenter::ItemsWork work);

    zr::feedback::FeedbackCenter& centre_;
    bool dropTargeted_ = false;
    bool closing_ = false;
    QWidget* form_ = nullptr;
    QWidget* thanks_ = nullptr;
    std::vector<design::ZRPlainButton*> stars_;
    detail::FlowChips* chips_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLineEdit* contact_ = nullptr;
    design::ZRToggleRow* report_ = nullptr;
    design::ZRButton* attachPhoto_ = nullptr;
    design::ZRButton* addFiles_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* tileRow_ = nullptr;
    QHBoxLayout* tileLayout_ = nullptr;
    QLabel* attachmentError_ = nullptr;
    design::ZRProgressBar* progress_ = nullptr;
    QLabel* failure_ = nullptr;
    design::ZRButton* save_ = nullptr;
    design::ZRButton* cancel_ = nullptr;
    design::ZRButton* send_ = nullptr;
    design::ZRButton* close_ = nullptr;
    // Pictures decoded once per attachment id, already reduced to the tile.
    std::map<std::string, QImage> previews_;
    desktop::Lane& pictureLane_;
    // Attachment ids whose pictures are being decoded on the lane.
    std::set<std::string> decoding_;
    bool attachingPhoto_ = false;  // the current photo is being rendered on the lane
    std::stop_source stopDecoding_;
};

}  // namespace zr::ui::feedback
