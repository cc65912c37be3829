// Text contrast after WCAG 2: the relative luminance of a colour, the
// contrast ratio of two colours, and a text colour kept legible on a
// background by darkening (or lightening) the wanted one as little as needed.
#pragma once

#include <QRgb>

namespace lumeth {

// WCAG's minimum contrast of normal text.
constexpr double kMinTextContrast = 4.5;

double RelativeLuminance(QRgb color);
double ContrastRatio(QRgb a, QRgb b);

// `wanted` when it reaches kMinTextContrast on `background`; else its
// channels scaled towards black by the least whole step of 1/255 that
// reaches it; else mixed towards white the same way; else black or white,
// whichever contrasts more.
QRgb LegibleTextColor(QRgb wanted, QRgb background);

}  // namespace lumeth
