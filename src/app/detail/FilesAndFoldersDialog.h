#pragma once
// Qt's own file dialog taking files and folders in one choice: its views select several
// entries, and accepting keeps whatever exists of the selection instead of entering a folder.
#include <QFileDialog>

namespace zr::app::detail {

class FilesAndFoldersDialog final : public QFileDialog {
    Q_OBJECT
public:
    explicit FilesAndFoldersDialog(QWidget* parent);
    // What was accepted; empty until then.
    const QStringList& chosen() const { return chosen_; }

public slots:
    void accept() override;

private:
    QStringList chosen_;
};

}  // namespace zr::app::detail
