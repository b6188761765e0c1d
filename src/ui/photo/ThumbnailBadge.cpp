/*
 * Chooses at most one symbol and colour for a photograph from its status kind, and for an idle one
 * from its saved and edited flags. The result is a plain value worked out from the item alone.
 */
#include "ui/photo/ThumbnailBadge.h"

#include "ui/design/ZRPalette.h"

namespace zr::ui::photo {
namespace {

using design::ZRPalette;
using Kind = workspace::PhotoItem::Status::Kind;

}  // namespace

std::optional<ThumbnailBadge> ThumbnailBadge::of(const workspace::PhotoItem& item) {
    switch (item.status.kind()) {
        case Kind::done:
            return ThumbnailBadge{QStringLiteral("checkmark"), ZRPalette::success()};
        case Kind::failed:
            return ThumbnailBadge{QStringLiteral("exclamationmark"), ZRPalette::danger()};
        case Kind::idle:
            // The same badge as for done, so a saved photograph looks alike whether the status or
            // the flag says so.
            if (item.isSaved) return ThumbnailBadge{QStringLiteral("checkmark"), ZRPalette::success()};
            if (item.isEdited) return ThumbnailBadge{QStringLiteral("slider.horizontal.3"), ZRPalette::accent()};
            return std::nullopt;
        case Kind::queued:
            return ThumbnailBadge{QStringLiteral("clock"), ZRPalette::textSecondary()};
        case Kind::processing:
            return ThumbnailBadge{QStringLiteral("arrow.triangle.2.circlepath"), ZRPalette::accent()};
        case Kind::skipped:
            return ThumbnailBadge{QStringLiteral("forward.end"), ZRPalette::textSecondary()};
    }
    // Reached by a kind without a case above.
    return std::nullopt;
}

}  // namespace zr::ui::photo
