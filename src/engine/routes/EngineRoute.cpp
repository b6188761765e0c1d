/*
 * Converts the route enums to and from their text forms and works out which self-test paths a
 * route depends on. Parsing goes through fromRaw, which compares against rawValue, so each
 * spelling is written once. A route's context and materialisation select its render paths, and
 * usedPaths() adds the export path depending on exportOnPrimary. The candidates table supplies
 * both the default route and the order in which ties between routes are settled.
 */
#include "engine/routes/EngineRoute.h"

namespace zr::engine {
namespace {

// Matching is exact and case-sensitive: "float" gives float_, while "float_", "Float" and an empty
// string give nothing.
template <class E, std::size_t N>
std::optional<E> fromRaw(const std::array<E, N>& cases, std::string_view raw) {
    for (E value : cases) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(ContextChoice choice) {
    switch (choice) {
        case ContextChoice::preview:
            return "preview";
        case ContextChoice::float_:
            return "float";
        case ContextChoice::standard:
            return "standard";
    }
    // Reached only by a value outside the enum, such as one cast from an integer; the result is
    // then an empty view.
    return {};
}

std::optional<ContextChoice> contextChoiceFromRaw(std::string_view raw) {
    return fromRaw(std::array{ContextChoice::preview, ContextChoice::float_, ContextChoice::standard}, raw);
}

std::string_view rawValue(MaterializeMode mode) { return mode == MaterializeMode::texture ? "texture" : "bitmap"; }

std::optional<MaterializeMode> materializeModeFromRaw(std::string_view raw) {
    return fromRaw(std::array{MaterializeMode::texture, MaterializeMode::bitmap}, raw);
}

std::string_view rawValue(RenderPath path) {
    switch (path) {
        case RenderPath::previewTexture:
            return "preview.rgba16Float";
        case RenderPath::previewNarrow:
            return "preview.r16Float";
        case RenderPath::previewBitmap:
            return "preview.bitmap.RGBAf";
        case RenderPath::exportBitmap:
            return "export.bitmap.RGBAf";
        case RenderPath::floatTexture:
            return "float.rgba16Float";
        case RenderPath::previewTexture8:
            return "preview.rgba8Unorm";
        case RenderPath::standardBitmap:
            return "default.bitmap.RGBAf";
    }
    return {};
}

std::optional<RenderPath> renderPathFromRaw(std::string_view raw) { return fromRaw(allRenderPaths, raw); }

std::string EngineRoute::label() const {
    std::string text = std::string(rawValue(context)) + "/" + std::string(rawValue(materialize));
    if (widenNarrow) text += "/wide";
    if (exportOnPrimary) text += "/export-primary";
    return text;
}

// A kernel must pass on all the returned paths to count as working for the route, so
// preview/texture also depends on the preview bitmap path. widenNarrow has no influence here, and
// previewNarrow and previewTexture8 are returned for no route.
std::vector<RenderPath> EngineRoute::renderPaths() const {
    switch (context) {
        case ContextChoice::preview:
            if (materialize == MaterializeMode::texture) return {RenderPath::previewTexture, RenderPath::previewBitmap};
            return {RenderPath::previewBitmap};
        case ContextChoice::float_:
            return {RenderPath::floatTexture};
        case ContextChoice::standard:
            return {RenderPath::standardBitmap};
    }
    return {};
}

// The default route gives previewTexture, previewBitmap and exportBitmap; safe() gives
// standardBitmap alone.
std::vector<RenderPath> EngineRoute::usedPaths() const {
    auto paths = renderPaths();
    if (!exportOnPrimary) paths.push_back(RenderPath::exportBitmap);
    return paths;
}

// The position matters: entry 0 is the default route, and an earlier entry wins a tie. Both flags
// start false because fromSelfTest sets them after choosing. A function-local static is built on
// first call, so defaultRoute() also works during the initialisation of other globals.
const std::array<EngineRoute, 4>& EngineRoute::candidates() {
    static const std::array<EngineRoute, 4> table = {{
        {ContextChoice::preview, MaterializeMode::texture, false, false},
        {ContextChoice::preview, MaterializeMode::bitmap, false, false},
        {ContextChoice::float_, MaterializeMode::texture, false, false},
        {ContextChoice::standard, MaterializeMode::bitmap, false, false},
    }};
    return table;
}

EngineRoute EngineRoute::safe() { return {ContextChoice::standard, MaterializeMode::bitmap, true, true}; }

}  // namespace zr::engine
