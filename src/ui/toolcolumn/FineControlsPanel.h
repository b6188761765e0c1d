#pragma once
// A tool's fine controls as widgets, built from its rows of the table: sliders, the range
// slider, toggle rows and the body-area row, sections holding their rows. Each control reads
// and writes its one field through the settings binding; `refresh` shows the settings again.
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/toolcolumn/FineControl.h"
#include "ui/toolcolumn/SettingsBinding.h"

class QVBoxLayout;

namespace zr::ui::toolcolumn {

class FineControlsPanel : public QWidget {
    Q_OBJECT
public:
    FineControlsPanel(std::vector<FineControl> controls, SettingsBinding settings, QWidget* parent = nullptr);

    void refresh();
    const std::vector<FineControl>& controls() const { return controls_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const std::vector<FineControl>& controls, QVBoxLayout* layout, int spacing);
    QWidget* make(const FineControl& control);
    const settings::DavurodSettings& current() const { return settings_.get(); }

    std::vector<FineControl> controls_;
    SettingsBinding settings_;
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace zr::ui::toolcolumn
