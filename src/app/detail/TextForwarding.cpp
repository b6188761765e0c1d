/*
 * Finds the focused widget and, if it is a line edit, a text edit or a plain text edit, runs the
 * action on it and reports true; with another focus, or none, it reports false so that the caller
 * can act itself.
 */
#include "app/detail/TextForwarding.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zr::app::detail {
namespace {

template <class Edit>
void insertPlain(Edit& edit, const QString& text) {
    edit.insertPlainText(text);
}

}  // namespace

bool forwardToFocusedText(TextAction action) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return false;
    const QString clipboard = action == TextAction::pastePlainText ? QGuiApplication::clipboard()->text() : QString();
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        switch (action) {
            case TextAction::undo:
                line->undo();
                break;
            case TextAction::redo:
                line->redo();
                break;
            case TextAction::copy:
                line->copy();
                break;
            case TextAction::pastePlainText:
                // insert() replaces a selection. A read-only field stays as it is, yet the action
                // still counts as taken.
                if (!line->isReadOnly()) line->insert(clipboard);
                break;
        }
        return true;
    }
    // QTextEdit and QPlainTextEdit share these method names but no base class that declares them,
    // so the lambda is generic.
    auto act = [&](auto& edit) {
        switch (action) {
            case TextAction::undo:
                edit.undo();
                break;
            case TextAction::redo:
                edit.redo();
                break;
            case TextAction::copy:
                edit.copy();
                break;
            case TextAction::pastePlainText:
                if (!edit.isReadOnly()) insertPlain(edit, clipboard);
                break;
        }
        return true;
    };
    if (auto* text = qobject_cast<QTextEdit*>(focused)) return act(*text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) return act(*plain);
    return false;
}

}  // namespace zr::app::detail
