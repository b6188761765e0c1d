#pragma once
// "О программе Zorvika Davurod AI": a small dialog with the application's icon, its name, its
// version and build, and the credits line, closed by its button or Escape.
#include <QDialog>

namespace zr::app {

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& version, const QString& build, QWidget* parent = nullptr);

    // The texts shown, for tests.
    QString versionText() const;
};

}  // namespace zr::app
