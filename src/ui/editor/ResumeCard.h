#pragma once
// The offer to go on with the previous work: up to three thumbnails of the archived
// photographs fanned out, how many there were, how many had unsaved edits and how long ago the
// work was kept, with a button to continue and one to forget it. The thumbnails load once the
// card is on screen, all shown together when the last one is in; loading stops when the card
// goes.
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <stop_token>
#include <vector>

#include "desktop/MainThreadHandoff.h"
#include "workspace/WorkspaceArchive.h"

class QLabel;

namespace zr::session {
class ThumbnailCache;
}
namespace zr::ui::design {
class ZRIconButton;
}
namespace zr::ui::design {
class ZRSymbolButton;
}

namespace zr::ui::editor {

class ResumeCard : public QWidget {
    Q_OBJECT
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    struct Setup {
        session::ThumbnailCache* thumbnails = nullptr;  // none: the placeholder stays
        WallClock now;                                  // none: the system's clock
    };
    static constexpr int thumbnailPixels = 160;
    static constexpr int maxThumbnails = 3;

    // Thumbnail i of n: its lean in degrees (clockwise) and its shift to the right in points.
    struct Placement {
        double degrees = 0;
        double offset = 0;
    };
    static Placement placement(int index, int count);

    ResumeCard(workspace::WorkspaceArchive archive, Setup setup, QWidget* parent = nullptr);
    ~ResumeCard() override;

    QString summary() const;
    const std::vector<QImage>& thumbnails() const { return thumbnails_; }
    bool loading() const { return loading_; }
    design::ZRSymbolButton* continueButton() const { return continue_; }
    design::ZRIconButton* forgetButton() const { return forget_; }
    QWidget* thumbnailStack() const { return stack_; }

signals:
    // Bring the previous work back.
    void resumeRequested();
    // Start afresh and forget the previous work.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startLoading();
    void loadNext(std::size_t index, std::vector<QImage> kept);
    void refreshSummary();

    workspace::WorkspaceArchive archive_;
    Setup setup_;
    std::vector<QImage> thumbnails_;
    bool started_ = false;
    bool loading_ = false;
    std::stop_source stop_;
    desktop::MainThreadHandoff handoff_;
    QWidget* stack_;
    QLabel* summary_;
    design::ZRSymbolButton* continue_;
    design::ZRIconButton* forget_;
};

}  // namespace zr::ui::editor
