#pragma once
// Single-key shortcuts by the text a key types, lower-cased: each Latin letter together with the
// letter the Russian layout puts on the same key.
#include <QChar>
#include <QString>

#include <initializer_list>

namespace zr::ui::canvas::detail {

inline bool typed(const QString& text, std::initializer_list<char16_t> letters) {
    if (text.size() != 1) return false;
    for (const char16_t letter : letters)
        if (text[0] == QChar(letter)) return true;
    return false;
}

// "]" and "[" on the Russian layout.
inline bool typesBrushLarger(const QString& text) { return typed(text, {u'ъ'}); }
inline bool typesBrushSmaller(const QString& text) { return typed(text, {u'х'}); }

// The letters of the canvas's toggles: split, original, zoom, brush and the decision map.
inline bool typesCanvasLetter(const QString& text) {
    return typed(text, {u'y', u'н', u'\\', u'z', u'я', u'b', u'и', u'o', u'щ'});
}

}  // namespace zr::ui::canvas::detail
