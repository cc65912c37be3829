// WCAG 2 relative luminance and contrast, and the legible text colour that
// the bar's item captions are painted in.
#include "platform/Contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumeth {

namespace {

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QRgb Scaled(QRgb color, int step)
{
    return qRgb(qRed(color) * step / 255, qGreen(color) * step / 255, qBlue(color) * step / 255);
}

QRgb TowardsWhite(QRgb color, int step)
{
    auto mix = [step](int c) { return c + (255 - c) * step / 255; };
    return qRgb(mix(qRed(color)), mix(qGreen(color)), mix(qBlue(color)));
}

QRgb Compute(QRgb wanted, QRgb background)
{
    if (ContrastRatio(wanted, background) >= kMinTextContrast)
        return wanted;
    for (int step = 254; step >= 0; --step)
        if (ContrastRatio(Scaled(wanted, step), background) >= kMinTextContrast)
            return Scaled(wanted, step);
    for (int step = 1; step <= 255; ++step)
        if (ContrastRatio(TowardsWhite(wanted, step), background) >= kMinTextContrast)
            return TowardsWhite(wanted, step);
    return ContrastRatio(qRgb(0, 0, 0), background) >= ContrastRatio(qRgb(255, 255, 255), background)
               ? qRgb(0, 0, 0)
               : qRgb(255, 255, 255);
}

}  // namespace

double RelativeLuminance(QRgb color)
{
    return 0.2126 * Linear(qRed(color)) + 0.7152 * Linear(qGreen(color)) + 0.0722 * Linear(qBlue(color));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb LegibleTextColor(QRgb wanted, QRgb background)
{
    // Every item paint asks again for the same few pairs: remember the last ones.
    struct Entry {
        QRgb wanted, background, result;
    };
    static std::array<Entry, 4> recent{};
    static int next = 0;
    wanted |= 0xff000000u;
    background |= 0xff000000u;
    for (const Entry& e : recent)
        if (e.wanted == wanted && e.background == background)
            return e.result;
    const QRgb result = Compute(wanted, background);
    recent[size_t(next)] = {wanted, background, result};
    next = (next + 1) % int(recent.size());
    return result;
}

}  // namespace lumeth
