// The demo bar's item icons, drawn in code: a coloured tile with a letter.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// A rounded tile of `color` with `letter` in white, drawn for 32 x 32 and
// again for 64 x 64 (HiDPI screens).
QIcon DemoIcon(QColor color, QChar letter);
