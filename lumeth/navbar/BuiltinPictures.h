// The pictures the control ships: the default item icon and the glyphs of
// the scroll arrows, drawn in code.
#pragma once

#include <QImage>

namespace lumeth {

// A 32 x 32 icon in 16 colours: a page in a blue frame.
QImage BuiltinDefaultIcon();
// A 16 x 16 opaque glyph: a triangle in `arrow` on `face`, pointing up when
// `up`, else down.
QImage BuiltinArrowGlyph(bool up, QRgb face, QRgb arrow);

}  // namespace lumeth
