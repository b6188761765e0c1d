#pragma once
// The settings' update page: the version and build, how updates are checked, and a check now;
// a build without an update feed says that the system brings its updates.
#include <QWidget>

#include <string>

class QLabel;

namespace zr::updates {
class UpdateManager;
}
namespace zr::ui::design {
class ZRButton;
}

namespace zr::app {

class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    // `version` and `build` as the bundle gives them; an empty one reads "0".
    UpdateSettings(updates::UpdateManager& updates, const std::string& version, const std::string& build,
                   QWidget* parent = nullptr);

    QLabel* versionLine() const { return version_; }
    QLabel* explanation() const { return explanation_; }
    // None in a build without an update feed.
    ui::design::ZRButton* checkButton() const { return check_; }

private:
    QLabel* version_;
    QLabel* explanation_;
    ui::design::ZRButton* check_ = nullptr;
};

}  // namespace zr::app
