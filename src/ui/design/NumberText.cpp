#include "ui/design/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zr::ui::design {
namespace {

constexpr char16_t minusSign = u'\u2212';

// x × 100 rounded half away from zero on the double product (so 0.145 → 14, as 14.499… is what
// the product holds); none when the value is not finite or leaves the 64-bit range, which no
// control passes but which must never stop the program.
std::optional<long long> wholePercent(double fraction) {
    const double product = fraction * 100;
    const double rounded = std::trunc(product + std::copysign(0.49999999999999994, product));
    if (!std::isfinite(rounded) || rounded >= 9.2233720368547758e18 || rounded < -9.2233720368547758e18) {
        return std::nullopt;
    }
    return static_cast<long long>(rounded);
}

const QString& unknown() {
    static const QString dash(QChar(u'\u2014'));
    return dash;
}

}  // namespace

QString percentText(double fraction) {
    const auto whole = wholePercent(fraction);
    if (!whole) return unknown();
    return QString::number(*whole) + QLatin1Char('%');
}

QString signedPercentText(double fraction) {
    const auto whole = wholePercent(fraction);
    if (!whole) return unknown();
    if (*whole == 0) return QStringLiteral("0");
    if (*whole > 0) return QLatin1Char('+') + QString::number(*whole);
    // The magnitude from the unsigned value: −(−2⁶³) does not fit a long long.
    return QChar(minusSign) + QString::number(0ULL - static_cast<unsigned long long>(*whole));
}

std::optional<double> parsePercentText(const QString& typed) {
    std::string kept;
    for (const QChar character : typed) {
        char16_t unit = character.unicode();
        if (unit == minusSign) unit = u'-';
        if (unit == u',') unit = u'.';
        if ((unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'-' || unit == u'+') {
            kept += static_cast<char>(unit);
        }
    }
    if (kept.empty()) return std::nullopt;
    // from_chars takes no leading '+'; one in front is read as the sign it is.
    const char* first = kept.data();
    const char* const last = kept.data() + kept.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return std::nullopt;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::fixed);
    if (error != std::errc{} || end != last || !std::isfinite(number)) return std::nullopt;
    return number / 100;
}

}  // namespace zr::ui::design
