#pragma once
// The keys the gallery takes while it is on screen.
namespace zr::ui::presets {

enum class GalleryKey { up, down, choose };

}  // namespace zr::ui::presets
