#pragma once
// What the synchronisation sheet passes, as the user last chose it: kept in five user-defaults
// keys, read when a sheet opens and written only when one is applied.
#include <set>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "settings/DavurodTool.h"
#include "workspace/WorkspaceValues.h"

namespace zr::app {

struct SyncChoices {
    std::set<settings::DavurodTool> tools;
    bool taste = true;
    bool powder = true;
    bool look = true;
    workspace::SyncScope scope = workspace::SyncScope::all;

    // Missing or mistyped keys take their defaults (every tool, every flag, all photographs);
    // tool names that name no tool are skipped, and an empty list chooses no tool.
    static SyncChoices read(const platform::UserDefaults& defaults);
    void write(platform::UserDefaults& defaults) const;

    // The tools' raw names in ascending order, as stored.
    static std::vector<std::string> sortedNames(const std::set<settings::DavurodTool>& tools);
    static std::set<settings::DavurodTool> allTools();

    friend bool operator==(const SyncChoices&, const SyncChoices&) = default;
};

}  // namespace zr::app
