#pragma once
// How the engine renders: the route (context, materialisation, widening, export context),
// the candidate routes in the order the route choice compares them, and the render paths.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::engine {

// The context a route renders through. `float_` is the 32-bit float fallback context.
enum class ContextChoice { preview, float_, standard };
std::string_view rawValue(ContextChoice choice);
std::optional<ContextChoice> contextChoiceFromRaw(std::string_view raw);

// Intermediates are stored in textures of the asked format, or in float bitmaps.
enum class MaterializeMode { texture, bitmap };
std::string_view rawValue(MaterializeMode mode);
std::optional<MaterializeMode> materializeModeFromRaw(std::string_view raw);

// Where the self-test renders a kernel's output; the order is the self-test's and the
// summary line's order.
enum class RenderPath {
    previewTexture,
    previewNarrow,
    previewBitmap,
    exportBitmap,
    floatTexture,
    previewTexture8,
    standardBitmap
};
inline constexpr std::array<RenderPath, 7> allRenderPaths = {
    RenderPath::previewTexture, RenderPath::previewNarrow,   RenderPath::previewBitmap, RenderPath::exportBitmap,
    RenderPath::floatTexture,   RenderPath::previewTexture8, RenderPath::standardBitmap};
std::string_view rawValue(RenderPath path);
std::optional<RenderPath> renderPathFromRaw(std::string_view raw);

struct EngineRoute {
    ContextChoice context = ContextChoice::preview;
    MaterializeMode materialize = MaterializeMode::texture;
    // With texture materialisation, one- and two-channel half-float targets become RGBA16F.
    bool widenNarrow = false;
    // Exports render through the route's context instead of the export-only context.
    bool exportOnPrimary = false;

    friend bool operator==(const EngineRoute&, const EngineRoute&) = default;

    // "preview/texture", "standard/bitmap/wide/export-primary", …
    std::string label() const;
    // The self-test paths that stand for this route's renders.
    std::vector<RenderPath> renderPaths() const;
    // The render paths plus the export path unless exports go through the route's context.
    std::vector<RenderPath> usedPaths() const;

    // The four candidates in the order the route choice tries them; the first is the default.
    static const std::array<EngineRoute, 4>& candidates();
    static EngineRoute defaultRoute() { return candidates()[0]; }
    // standard/bitmap/wide/export-primary.
    static EngineRoute safe();
};

}  // namespace zr::engine
