-- The Zorvika Davurod AI plug-in: a post-process step of the export dialog that retouches each
-- rendered photo through the application's local bridge, and an item under
-- "File > Plug-in Extras" that tells whether the application answers.
return {
    LrSdkVersion = 6.0,
    LrSdkMinimumVersion = 6.0,
    LrToolkitIdentifier = "net.zorvika.davurod.lightroom",
    LrPluginName = "Zorvika Davurod AI",
    LrExportFilterProvider = {
        title = "Zorvika Davurod AI",
        file = "ExportFilter.lua",
        id = "zorvikaDavurodRetouch",
    },
    LrExportMenuItems = {
        title = "Zorvika Davurod AI",
        file = "PluginExtras.lua",
    },
    VERSION = { major = 1, minor = 0, revision = 0 },
}
