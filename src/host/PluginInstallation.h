#pragma once
// The plug-in installer as the application drives it: a requested installation runs its
// blocking steps one after the other on a lane and hands its message to the main thread; the
// launch refresh is one item on a lane that reports nothing.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/Lane.h"
#include "host/plugins/PluginInstaller.h"

namespace zr::host {

// The installer on the product's places: the user's folders, this build's version and
// payloads, the standard user defaults and no Capture One preferences.
std::shared_ptr<const plugins::PluginInstaller> productPluginInstaller();

// Main thread. Installs for `host` and calls `done` on the main thread, while `context` lives,
// with the message for the user; Capture One needs nothing and gets no message, at once.
// Failures are told only in the message.
void installPlugin(plugins::PluginHost host, std::shared_ptr<const plugins::PluginInstaller> installer,
                   desktop::Lane& lane, QObject* context, std::function<void(std::optional<QString>)> done);

// The statuses with their detail lines in the interface language (the installer writes them
// in Russian); a line the catalogue does not know is kept as it is.
std::vector<plugins::PluginStatus> shownPluginStatuses(std::vector<plugins::PluginStatus> statuses);

// Enqueues the launch refresh on `lane` and returns at once; it reports nothing.
void refreshInstalledPlugins(std::shared_ptr<const plugins::PluginInstaller> installer, desktop::Lane& lane);

}  // namespace zr::host
