/*
 * Turns the desktop's requests for files, a save location or a folder into Qt dialogs and hands
 * the answer to a callback. Each chooser builds its dialog, connects to its finished signal and
 * opens it, then returns before the person has answered. The callback runs for a cancelled dialog
 * as well, with an empty list or no path, so a caller waiting on it hears of both outcomes.
 */
#include "app/QtFileDialogs.h"

#include <QFileDialog>

#include "app/detail/FilesAndFoldersDialog.h"
#include "ui/design/FocusReturn.h"

namespace zr::app {
namespace {

// Builds one filter from all the extensions, given without their dots: "jpg" and "png" become
// "*.jpg *.png". Without a parenthesised part Qt reads the whole text as patterns separated by
// spaces.
QString nameFilter(const std::vector<QString>& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) patterns.push_back(QStringLiteral("*.") + extension);
    return patterns.join(QLatin1Char(' '));
}

std::filesystem::path toPath(const QString& file) { return std::filesystem::path(file.toStdString()); }

// Window-modal on the main window, gone once answered, the focus back where it was.
void prepare(QFileDialog& dialog, const QString& title, const QString& prompt) {
    dialog.setWindowModality(Qt::WindowModal);
    ui::design::returnFocusAfter(dialog, dialog.parentWidget());
    // Qt defers this deletion to the event loop, so a finished handler can still read the
    // selection. A dialog that is made but never opened is not closed either, and lives until its
    // parent or its caller deletes it.
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setWindowTitle(title);
    // An empty prompt leaves Qt's own label on the accept button.
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, prompt);
}

}  // namespace

QFileDialog* QtFileDialogs::makeOpenDialog(const desktop::OpenFilesRequest& request) const {
    QFileDialog* dialog = request.allowsFolders ? new detail::FilesAndFoldersDialog(window_) : new QFileDialog(window_);
    prepare(*dialog, request.title, request.prompt);
    // Only the plain dialog gets its mode here; the one for files and folders keeps the mode it
    // has, and allowsMany is not consulted for it.
    if (!request.allowsFolders)
        dialog->setFileMode(request.allowsMany ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.extensions.empty()) dialog->setNameFilter(nameFilter(request.extensions));
    return dialog;
}

QFileDialog* QtFileDialogs::makeSaveDialog(const desktop::SaveFileRequest& request) const {
    auto* dialog = new QFileDialog(window_);
    prepare(*dialog, request.title, request.prompt);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The folder goes in before the name, so that a bare file name is taken as one inside it.
    if (!request.suggestedFolder.empty())
        dialog->setDirectory(QString::fromStdString(request.suggestedFolder.string()));
    if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
    if (!request.extensions.empty()) {
        dialog->setNameFilter(nameFilter(request.extensions));
        // A name typed without an extension gets the first one offered.
        dialog->setDefaultSuffix(request.extensions.front());
    }
    return dialog;
}

void QtFileDialogs::chooseFilesToOpen(const desktop::OpenFilesRequest& request,
                                      std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeOpenDialog(request);
    // The signal is finished, not accepted, so that cancelling answers too. The lambda owns `done`
    // and holds nothing of `request`, which may be gone by the time the answer comes.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::vector<std::filesystem::path> chosen;
        if (result == QDialog::Accepted) {
            // The cast tells which kind makeOpenDialog built: the combined dialog reports its
            // picks through chosen(), a plain one gives null here and is asked for
            // selectedFiles().
            const auto* both = qobject_cast<detail::FilesAndFoldersDialog*>(dialog);
            for (const QString& file : both ? both->chosen() : dialog->selectedFiles()) chosen.push_back(toPath(file));
        }
        done(std::move(chosen));
    });
    dialog->open();
}

void QtFileDialogs::chooseSaveLocation(const desktop::SaveFileRequest& request,
                                       std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeSaveDialog(request);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        // An accepted dialog with no file counts as cancelled; the check also keeps front() below
        // off an empty list.
        if (result != QDialog::Accepted || files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(toPath(files.front()));
    });
    dialog->open();
}

void QtFileDialogs::chooseFolder(const QString& title, std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(window_);
    prepare(*dialog, title, {});
    dialog->setFileMode(QFileDialog::Directory);
    // Qt heeds this option only in Directory mode, so it goes with the line above.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(toPath(files.front()));
    });
    dialog->open();
}

}  // namespace zr::app
