#include "app/detail/FilesAndFoldersDialog.h"

#include <QAbstractItemView>
#include <QFileInfo>

namespace zr::app::detail {

FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Directory mode lets a folder be accepted; the views then also select files, several at once.
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, false);
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void FilesAndFoldersDialog::accept() {
    QStringList existing;
    for (const QString& file : selectedFiles())
        if (QFileInfo::exists(file)) existing.push_back(file);
    if (existing.isEmpty()) return;
    chosen_ = existing;
    QDialog::accept();
}

}  // namespace zr::app::detail

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_FilesAndFoldersDialog.cpp"
