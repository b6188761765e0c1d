#pragma once
// The mark in a thumbnail's corner that tells where the photograph stands.
#include <QColor>
#include <QString>

#include <optional>

#include "workspace/PhotoItem.h"

namespace zr::ui::photo {

struct ThumbnailBadge {
    QString symbol;
    QColor color;

    // The batch state decides first; an idle photograph shows saved over edited, and nothing
    // when it is neither.
    static std::optional<ThumbnailBadge> of(const workspace::PhotoItem& item);

    friend bool operator==(const ThumbnailBadge&, const ThumbnailBadge&) = default;
};

}  // namespace zr::ui::photo
