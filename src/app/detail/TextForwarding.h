#pragma once
// The undo, redo, copy and paste commands act on the text of a focused text field instead of
// the photograph: what the forwarding items of the menus ask first.
namespace zr::app::detail {

enum class TextAction { undo, redo, copy, pastePlainText };

// True when a text widget (a line edit or a text edit, not read-only for edits) has the focus
// and took the action.
bool forwardToFocusedText(TextAction action);

}  // namespace zr::app::detail
