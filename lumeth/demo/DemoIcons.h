// The demo bar's item icons, drawn in code: a coloured tile with a letter.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// A 32 x 32 icon: a rounded tile of `color` with `letter` in white.
QImage DemoIcon(QColor color, QChar letter);
