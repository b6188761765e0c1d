#pragma once
// The settings window's services on fakes: a workspace model in a temporary home, an update
// manager on a fake framework, recorded questions and scripted plug-in statuses.
#include <functional>
#include <vector>

#include "app/SettingsWindow.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/presets/RecordingQuestions.h"
#include "updates/UpdateRig.h"

namespace zr::app::test {

class SettingsRig : public workspace::test::WorkspaceModelFixture {
protected:
    zr::test::UpdateRig updates;
    ui::presets::test::RecordingQuestions questions;
    std::vector<host::plugins::PluginStatus> statuses;
    int statusReads = 0;
    int relaunches = 0;
    // Installations asked for, each with the callback that ends it.
    std::vector<std::pair<host::plugins::PluginHost, std::function<void(QString)>>> installs;

    void SetUp() override { make(); }

    SettingsWindow::Services services(std::string version = "1.5", std::string build = "100",
                                      updates::UpdateManager* manager = nullptr) {
        return {*model,
                manager ? *manager : *updates.manager,
                defaults,
                questions,
                [this] {
                    ++statusReads;
                    return statuses;
                },
                [this](host::plugins::PluginHost host, std::function<void(QString)> done) {
                    installs.emplace_back(host, std::move(done));
                },
                [] { return QStringLiteral("Test CPU 9000"); },
                [this] { ++relaunches; },
                std::move(version),
                std::move(build)};
    }
};

}  // namespace zr::app::test
