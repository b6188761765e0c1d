-- The export step: each photo is rendered as a TIFF, retouched by the application in place,
-- then handed on in the format the export asked for.
local BridgeClient = require "BridgeClient"

return {
    postProcessRenderedPhotos = function(functionContext, filterContext)
        local renditionOptions = {
            filterSettings = function(renditionToSatisfy, exportSettings)
                exportSettings.LR_format = "TIFF"
                return renditionToSatisfy.destinationPath
            end,
        }
        for sourceRendition, renditionToSatisfy in filterContext:renditions(renditionOptions) do
            local rendered, pathOrMessage = sourceRendition:waitForRender()
            if rendered then
                local retouched, failure = BridgeClient.retouch(pathOrMessage)
                if not retouched then
                    renditionToSatisfy:renditionIsDone(false, "Zorvika Davurod AI: " .. tostring(failure))
                end
            end
        end
    end,
}
