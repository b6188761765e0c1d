#pragma once
// The settings' first page: the interface language (stored under "preferredLanguage", taking
// effect at the next start, with a restart offered once it was changed here), the backdrop
// around the photo, the preset for new photos and the processor the engine runs on.
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace zr::platform {
class UserDefaults;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRButton;
class ZRSegmented;
}  // namespace zr::ui::design

namespace zr::app {

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* languageKey = "preferredLanguage";

    struct Services {
        workspace::WorkspaceModel& workspace;
        platform::UserDefaults& defaults;
        // The processor's line: the engine's device name, or why there is no engine.
        std::function<QString()> processor;
        std::function<void()> relaunch;
    };

    explicit GeneralSettings(Services services, QWidget* parent = nullptr);

    QComboBox* languagePicker() const { return language_; }
    // The notice and its button, shown once the language was changed here.
    QWidget* relaunchRow() const { return relaunchRow_; }
    ui::design::ZRButton* relaunchButton() const { return relaunchButton_; }
    ui::design::ZRSegmented* backdropPicker() const { return backdrop_; }
    QLabel* processorLine() const { return processor_; }

private:
    Services services_;
    QComboBox* language_;
    QWidget* relaunchRow_;
    ui::design::ZRButton* relaunchButton_;
    ui::design::ZRSegmented* backdrop_;
    QLabel* processor_;
};

}  // namespace zr::app
