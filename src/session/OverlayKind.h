#pragma once
// The highlight masks the canvas can lay over a photograph, and the one each retouch tool shows.
#include <cstdint>

#include "settings/DavurodTool.h"

namespace zr::session {

// Numbered 0 to 7 in this order.
enum class OverlayKind : std::uint8_t { skinMap, healMap, shine, eyes, teeth, regions, fabric, powder };

// The mask a tool highlights. `powder` belongs to no tool: the workspace shows it when no tool is
// selected and the powder mask is switched on.
constexpr OverlayKind overlayKind(settings::DavurodTool tool) {
    using settings::DavurodTool;
    switch (tool) {
        case DavurodTool::heal:
            return OverlayKind::healMap;
        case DavurodTool::dodgeBurn:
        case DavurodTool::skinTone:
        case DavurodTool::volume:
            return OverlayKind::skinMap;
        case DavurodTool::mattify:
            return OverlayKind::shine;
        case DavurodTool::eyeWhites:
        case DavurodTool::eyeBrilliance:
            return OverlayKind::eyes;
        case DavurodTool::teeth:
            return OverlayKind::teeth;
        case DavurodTool::backdrop:
            return OverlayKind::regions;
        case DavurodTool::fabric:
            return OverlayKind::fabric;
    }
    return OverlayKind::skinMap;
}

}  // namespace zr::session
