/*
 * Looks up a backdrop's title by its enum value and translates it when called, so the text follows
 * the translator installed at that moment.
 */
#include "ui/editor/BackdropTitle.h"

#include <QCoreApplication>

#include <array>

namespace zr::ui::editor {
namespace {

// In the order of CanvasBackdrop.
constexpr std::array<const char*, 4> backdropTitles{
    QT_TRANSLATE_NOOP("zr::ui::editor::BackdropTitle", "Чёрный"),
    QT_TRANSLATE_NOOP("zr::ui::editor::BackdropTitle", "Тёмно-серый"),
    QT_TRANSLATE_NOOP("zr::ui::editor::BackdropTitle", "Серый"),
    QT_TRANSLATE_NOOP("zr::ui::editor::BackdropTitle", "Светло-серый"),
};

}  // namespace

QString backdropTitle(workspace::CanvasBackdrop backdrop) {
    // The context has to equal the one in the table's macros, or the translation isn't found.
    return QCoreApplication::translate("zr::ui::editor::BackdropTitle",
                                       backdropTitles[static_cast<std::size_t>(backdrop)]);
}

}  // namespace zr::ui::editor
