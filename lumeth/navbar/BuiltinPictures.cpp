// Drawing of the built-in pictures; pixel rows instead of a painter so that
// they come out the same everywhere.
#include "navbar/BuiltinPictures.h"

#include <QPainter>

namespace lumeth {

QImage BuiltinDefaultIcon()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.fillRect(2, 2, 28, 28, QColor(0x00, 0x00, 0x80));    // frame
    painter.fillRect(4, 4, 24, 24, QColor(0x00, 0x80, 0x80));    // teal ground
    painter.fillRect(8, 6, 16, 20, QColor(0xff, 0xff, 0xff));    // page
    painter.fillRect(20, 6, 4, 4, QColor(0xc0, 0xc0, 0xc0));     // folded corner
    for (int y = 11; y <= 22; y += 3)
        painter.fillRect(10, y, y == 22 ? 8 : 12, 1, QColor(0x80, 0x80, 0x80));  // text lines
    painter.fillRect(2, 29, 28, 1, QColor(0x00, 0x00, 0x00));    // shadow
    painter.fillRect(29, 2, 1, 28, QColor(0x00, 0x00, 0x00));
    painter.end();
    return icon.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

QImage BuiltinArrowGlyph(bool up, QRgb face, QRgb arrow)
{
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(face);
    // A triangle 7 pixels wide at its base and 4 rows high, centred.
    for (int row = 0; row < 4; ++row) {
        const int y = up ? 6 + row : 9 - row;
        auto* line = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 7 - row; x <= 7 + row; ++x)
            line[x] = arrow;
    }
    return glyph;
}

}  // namespace lumeth
