// Drawing of the demo icons.
#include "DemoIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QImage Tile(QColor color, QChar letter, int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    painter.fillPath(tile, color);
    painter.setPen(QPen(color.darker(150), 1));
    painter.drawPath(tile);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString(letter));
    return icon;
}

}  // namespace

QIcon DemoIcon(QColor color, QChar letter)
{
    QIcon icon;
    for (int size : {32, 64})
        icon.addPixmap(QPixmap::fromImage(Tile(color, letter, size)));
    return icon;
}
