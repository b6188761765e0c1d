#pragma once
// Port: the desktop's file manager and default applications.
#include <filesystem>
#include <functional>
#include <vector>

namespace zr::desktop {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the files selected in a file manager window.
    virtual void reveal(const std::vector<std::filesystem::path>& files) = 0;
    // Opens a file or folder with the application the desktop chooses for it.
    virtual void open(const std::filesystem::path& file) = 0;
    // Called on the main thread when what was asked could not be shown or opened (the desktop's
    // handler is missing, or it failed); replaces an earlier handler.
    virtual void setFailureHandler(std::function<void()> handler) { (void)handler; }
};

}  // namespace zr::desktop
