-- "File > Plug-in Extras > Zorvika Davurod AI": tells whether the application answers.
local LrDialogs = import "LrDialogs"
local LrTasks = import "LrTasks"
local BridgeClient = require "BridgeClient"

LrTasks.startAsyncTask(function()
    local status, failure = BridgeClient.status()
    if status then
        LrDialogs.message("Zorvika Davurod AI", status.app .. " " .. status.version ..
            ": добавьте шаг «Zorvika Davurod AI» в окне экспорта.", "info")
    else
        LrDialogs.message("Zorvika Davurod AI", failure, "critical")
    end
end)
