#pragma once
// The file choosers as Qt's file dialogs, window-modal on the main window and answered through
// their finished signal (never a nested event loop). A choice of files and folders at once
// takes Qt's own dialog, since the desktop's choosers pick files or one folder.
#include <QPointer>
#include <QWidget>

#include "desktop/FileDialogs.h"

class QFileDialog;

namespace zr::app {

class QtFileDialogs final : public desktop::FileDialogs {
public:
    explicit QtFileDialogs(QWidget* window) : window_(window) {}

    void chooseFilesToOpen(const desktop::OpenFilesRequest& request,
                           std::function<void(std::vector<std::filesystem::path>)> done) override;
    void chooseSaveLocation(const desktop::SaveFileRequest& request,
                            std::function<void(std::optional<std::filesystem::path>)> done) override;
    void chooseFolder(const QString& title, std::function<void(std::optional<std::filesystem::path>)> done) override;

    // The dialog a request makes, before it is opened (tests read its settings).
    QFileDialog* makeOpenDialog(const desktop::OpenFilesRequest& request) const;
    QFileDialog* makeSaveDialog(const desktop::SaveFileRequest& request) const;

private:
    QPointer<QWidget> window_;
};

}  // namespace zr::app
