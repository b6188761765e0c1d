#pragma once
// The inspector's number texts and the reader of typed slider values.
#include <QString>

#include <optional>

namespace zr::ui::design {

// A fraction as whole per cent: 0.145 → "14%", −0.126 → "-13%" (hyphen-minus).
QString percentText(double fraction);
// A fraction as signed whole per cent without the sign: "+13", "0", "−13" (U+2212).
QString signedPercentText(double fraction);
// Typed per cent as a fraction: "−12,5" → −0.125; letters, blanks and "%" are dropped; none when
// what remains is no number ("12.5.1", "5-", "-", ".", "").
std::optional<double> parsePercentText(const QString& typed);

}  // namespace zr::ui::design
