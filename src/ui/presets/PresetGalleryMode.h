#pragma once
// What choosing a preset in the gallery does: apply it to the selected photograph, or make it the
// preset every new photograph opens with.
namespace zr::ui::presets {

enum class PresetGalleryMode { apply, newPhotos };

}  // namespace zr::ui::presets
