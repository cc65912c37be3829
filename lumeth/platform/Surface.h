// A drawing surface of the bar (picMenu, picCache): a persistent RGB32 image
// with the small set of raster operations the bar draws with: block copies,
// 3-D edges from the palette, boxes, lines, rings, rounded marks, pictures
// and text at a current position, all in logical pixels and clipped to the
// image, which holds Ratio() device pixels per logical one.
#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

namespace lumeth {

// Edge kinds and sides of DrawEdge.
enum EdgeFlags : int {
    BDR_RAISEDOUTER = 0x0001,
    BDR_SUNKENOUTER = 0x0002,
    BDR_RAISEDINNER = 0x0004,
    BDR_SUNKENINNER = 0x0008,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x0001,
    BF_TOP = 0x0002,
    BF_RIGHT = 0x0004,
    BF_BOTTOM = 0x0008,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
    BF_MIDDLE = 0x0800,
};

// A rectangle in the classic form: left and top inside, right and bottom outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

bool PtInRect(const Rect& rc, int x, int y);

// Keeps a coordinate computed in 64 bits within what the operations take.
inline int Px(qint64 v)
{
    return int(v < -(qint64(1) << 30) ? -(qint64(1) << 30) : v > (qint64(1) << 30) ? (qint64(1) << 30) : v);
}

// The system colours the bar draws with, taken from the surface's palette.
enum class SysColor {
    ButtonFace,       // QPalette::Button
    ButtonShadow,     // QPalette::Dark
    ButtonHighlight,  // QPalette::Light
    Light3D,          // QPalette::Midlight
    DarkShadow3D,     // QPalette::Shadow
    ButtonText,       // QPalette::ButtonText
    Mid,              // QPalette::Mid
    Base,             // QPalette::Base
    Text,             // QPalette::Text
    Highlight,        // QPalette::Highlight
    HighlightedText,  // QPalette::HighlightedText
};

class Surface {
public:
    int Width() const { return image_.width() / ratio_; }
    int Height() const { return image_.height() / ratio_; }
    // Device pixels per logical pixel (whole numbers). A change clears the
    // surface to the background at the same logical size.
    int Ratio() const { return ratio_; }
    void setRatio(int ratio);
    // Changes the size; the drawing in the common area is kept, the rest is
    // background. A side of 0 leaves the surface without a device context.
    void Resize(int width, int height);
    // Changes the size and clears everything to the background.
    void ResizeCleared(int width, int height);
    bool HasDC() const { return !image_.isNull(); }
    // The device pixels, with the device pixel ratio set.
    const QImage& Image() const { return image_; }

    bool Visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    QRgb BackColor() const { return backColor_; }
    void setBackColor(QRgb color) { backColor_ = color; }
    QRgb ForeColor() const { return foreColor_; }
    void setForeColor(QRgb color) { foreColor_ = color; }
    void setPalette(const QPalette& palette) { palette_ = palette; }
    QRgb SystemColor(SysColor color) const;
    // The highlight as a fill under highlighted text, darkened (or
    // lightened) as far as that text needs to stay legible on it.
    QRgb AccentColor() const;
    void setFont(const QFont& font);
    // The flat look, which the bar's painters ask for. Its text is smoothed;
    // classic text is plain pixels, so that printing a text again over
    // itself changes nothing (the classic bar repaints captions without
    // clearing behind them).
    bool Flat() const { return flat_; }
    void setFlat(bool flat);
    const QFont& Font() const { return font_; }

    // Fills the whole surface with the background colour.
    void Clear();

    int CurrentX = 0;
    int CurrentY = 0;
    // With `mnemonic`, '&' marks the next letter (underlined, '&&' is '&').
    int TextWidth(const QString& text, bool mnemonic = false) const;
    int TextHeight(const QString& text) const;
    // Prints `text` with its top-left corner at the current position in the
    // foreground colour, without filling behind it, inside the clip rectangle.
    void Print(const QString& text, bool mnemonic = false);

    // Clip rectangle for text output, saved and restored as a stack.
    void SaveDC();
    void SelectClipRect(const Rect& clip);
    void RestoreDC();

    // Outline (box) or filled box with both corners included.
    void Box(int x1, int y1, int x2, int y2, QRgb color);
    void FillBox(int x1, int y1, int x2, int y2, QRgb color);
    // A horizontal or vertical line from (x1, y1) up to, not including, (x2, y2).
    void Line(int x1, int y1, int x2, int y2, QRgb color);
    // A ring one pixel wide just inside `rc` on the sides in `flags` (BF_LEFT ...).
    void Frame(const Rect& rc, int flags, QRgb color);
    // `rc` filled with corners rounded by `radius`, smoothed at the surface's
    // ratio; the corners blend with what is there.
    void FillRoundedBox(const Rect& rc, int radius, QRgb color);
    // The picture at (x, y) in its own size, or scaled to width x height.
    void PaintPicture(const QImage& picture, int x, int y);
    void PaintPicture(const QImage& picture, int x, int y, int width, int height);
    // Paints many pictures, each scaled to its rectangle, with one painter.
    void PaintPictures(const std::vector<std::pair<QRect, QImage>>& placed);
    void DrawEdge(const Rect& rc, int edge, int flags);

    // Shows `changed` on screen at once (set by the widget showing the surface).
    void setPresenter(std::function<void(const QRect&)> present) { present_ = std::move(present); }
    void Present(const QRect& changed) const;
    // Length in ms of an animation on this surface; 0 when animations are off.
    void setAnimationTime(std::function<int()> animationMs) { animationMs_ = std::move(animationMs); }
    int AnimationTime() const { return animationMs_ ? animationMs_() : 0; }

private:
    friend void BitBlt(Surface&, int, int, int, int, const Surface&, int, int);
    void FillRect(int x, int y, int w, int h, QRgb color);

    QImage image_;
    int ratio_ = 1;
    bool visible_ = true;
    QRgb backColor_ = 0xff808080;
    QRgb foreColor_ = 0xff000000;
    QPalette palette_;
    QFont font_;
    bool flat_ = false;
    std::vector<std::optional<QRect>> savedClips_;
    std::optional<QRect> clip_;
    std::function<void(const QRect&)> present_;
    std::function<int()> animationMs_;
};

// Copies the w x h block at (sx, sy) of `src` unchanged to (x, y) of `dst`;
// `src` and `dst` may be the same surface and the blocks may overlap. Parts
// outside either surface are left out.
void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy);

}  // namespace lumeth
