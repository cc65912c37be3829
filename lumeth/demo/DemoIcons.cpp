// Drawing of the demo icons.
#include "DemoIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

QImage DemoIcon(QColor color, QChar letter)
{
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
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
