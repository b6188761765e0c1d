/*
 * Prepares text for the gallery's filter: one function trims the query's ends, the other folds
 * text for comparison.
 */
#include "ui/presets/PresetSearch.h"

#include "platform/TextCompare.h"

namespace zr::ui::presets {
namespace {

// Unicode classes the tab as a control character, not a space separator, hence its own test.
bool isHorizontalSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

QString trimmedHorizontally(const QString& query) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    while (begin < end && isHorizontalSpace(query.at(begin))) ++begin;
    while (end > begin && isHorizontalSpace(query.at(end - 1))) --end;
    // For tab, space, "a", space, line break, begin stops at 2 and end stays 5; all-space text
    // gives an empty string.
    return query.mid(begin, end - begin);
}

std::string foldedForSearch(const QString& text) { return platform::foldForComparison(text.toStdString()); }

}  // namespace zr::ui::presets
