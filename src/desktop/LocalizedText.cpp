#include "desktop/LocalizedText.h"

#include <QCoreApplication>

namespace zr::desktop {
namespace {

// Every application text sits under one context of the catalogue, whichever file says it.
constexpr const char* textContext = "zr::desktop";

QString written(const TextArgument& argument) {
    if (const long long* number = std::get_if<long long>(&argument)) return QString::number(*number);
    return std::get<QString>(argument);
}

}  // namespace

QString localizedText(const char* key, const std::vector<TextArgument>& arguments) {
    // The catalogue keeps the placeholders, so the translation is filled as the key would be.
    const QString text = QCoreApplication::translate(textContext, key);
    static const QString numberMark = QStringLiteral("%lld");
    static const QString textMark = QStringLiteral("%@");
    QString result;
    result.reserve(text.size());
    auto next = arguments.begin();
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'%') {
            result += text[i++];
            continue;
        }
        if (text.mid(i, 2) == QStringLiteral("%%")) {
            result += u'%';
            i += 2;
            continue;
        }
        qsizetype length = text.mid(i, numberMark.size()) == numberMark ? numberMark.size()
                           : text.mid(i, textMark.size()) == textMark   ? textMark.size()
                                                                        : 0;
        if (length == 0 || next == arguments.end()) {
            result += text.mid(i, length == 0 ? 1 : length);
            i += length == 0 ? 1 : length;
            continue;
        }
        result += written(*next++);
        i += length;
    }
    return result;
}

}  // namespace zr::desktop
