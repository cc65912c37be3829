// Raster operations of the bar's drawing surfaces. Block copies and fills
// work on the pixels directly; text and scaled pictures go through QPainter.
#include "platform/Surface.h"

#include "platform/Contrast.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstring>

namespace lumeth {

namespace {

// Clips the span [pos, pos + len) to [0, limit); false when nothing is left.
bool ClipSpan(qint64& pos, qint64& len, qint64 limit)
{
    if (pos < 0) {
        len += pos;
        pos = 0;
    }
    len = std::min(len, limit - pos);
    return len > 0;
}

}  // namespace

bool PtInRect(const Rect& rc, int x, int y)
{
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

void Surface::setRatio(int ratio)
{
    ratio = std::max(ratio, 1);
    if (ratio == ratio_)
        return;
    const int width = Width(), height = Height();
    image_ = QImage();
    ratio_ = ratio;
    Resize(width, height);
}

void Surface::Resize(int width, int height)
{
    const qint64 deviceWidth = qint64(std::max(width, 0)) * ratio_;
    const qint64 deviceHeight = qint64(std::max(height, 0)) * ratio_;
    if (deviceWidth > INT_MAX || deviceHeight > INT_MAX)  // beyond any image: no device context
        return void(image_ = QImage());
    width = int(deviceWidth);
    height = int(deviceHeight);
    if (width == image_.width() && height == image_.height())
        return;
    QImage resized;
    if (width > 0 && height > 0) {
        resized = QImage(width, height, QImage::Format_RGB32);
        if (resized.isNull())  // out of memory: no device context
            return void(image_ = QImage());
        resized.setDevicePixelRatio(ratio_);
        resized.fill(backColor_);
        if (!image_.isNull()) {
            const int w = std::min(width, image_.width());
            const int h = std::min(height, image_.height());
            for (int y = 0; y < h; ++y)
                std::memcpy(resized.scanLine(y), image_.constScanLine(y), size_t(w) * 4);
        }
    }
    image_ = resized;
}

void Surface::ResizeCleared(int width, int height)
{
    if (width != Width() || height != Height()) {
        image_ = QImage();
        Resize(width, height);
    } else {
        Clear();
    }
}

QRgb Surface::SystemColor(SysColor color) const
{
    switch (color) {
    case SysColor::ButtonFace: return palette_.color(QPalette::Button).rgb();
    case SysColor::ButtonShadow: return palette_.color(QPalette::Dark).rgb();
    case SysColor::ButtonHighlight: return palette_.color(QPalette::Light).rgb();
    case SysColor::Light3D: return palette_.color(QPalette::Midlight).rgb();
    case SysColor::DarkShadow3D: return palette_.color(QPalette::Shadow).rgb();
    case SysColor::ButtonText: return palette_.color(QPalette::ButtonText).rgb();
    case SysColor::Mid: return palette_.color(QPalette::Mid).rgb();
    case SysColor::Base: return palette_.color(QPalette::Base).rgb();
    case SysColor::Text: return palette_.color(QPalette::Text).rgb();
    case SysColor::Highlight: return palette_.color(QPalette::Highlight).rgb();
    case SysColor::HighlightedText: return palette_.color(QPalette::HighlightedText).rgb();
    }
    return 0xff000000;
}

QRgb Surface::AccentColor() const
{
    return LegibleTextColor(SystemColor(SysColor::Highlight), SystemColor(SysColor::HighlightedText));
}

void Surface::setFont(const QFont& font)
{
    font_ = font;
    font_.setStyleStrategy(flat_ ? QFont::PreferAntialias : QFont::NoAntialias);
}

void Surface::setFlat(bool flat)
{
    flat_ = flat;
    setFont(font_);
}

void Surface::Clear()
{
    if (HasDC())
        image_.fill(backColor_);
}

int Surface::TextWidth(const QString& text, bool mnemonic) const
{
    const QFontMetrics metrics(font_);
    return mnemonic ? metrics.size(Qt::TextShowMnemonic, text).width() : metrics.horizontalAdvance(text);
}

int Surface::TextHeight(const QString&) const
{
    return QFontMetrics(font_).height();
}

void Surface::Print(const QString& text, bool mnemonic)
{
    if (!HasDC() || text.isEmpty())
        return;
    QPainter painter(&image_);
    if (clip_)
        painter.setClipRect(*clip_);
    painter.setFont(font_);
    painter.setPen(QColor(foreColor_));
    if (mnemonic)
        painter.drawText(QRect(CurrentX, CurrentY, TextWidth(text, true) + 1, TextHeight(text)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextDontClip, text);
    else
        painter.drawText(QPoint(CurrentX, CurrentY + QFontMetrics(font_).ascent()), text);
}

void Surface::SaveDC()
{
    savedClips_.push_back(clip_);
}

void Surface::SelectClipRect(const Rect& clip)
{
    clip_ = QRect(QPoint(clip.left, clip.top), QPoint(clip.right - 1, clip.bottom - 1));
}

void Surface::RestoreDC()
{
    if (savedClips_.empty())
        return;
    clip_ = savedClips_.back();
    savedClips_.pop_back();
}

void Surface::FillRect(int x, int y, int w, int h, QRgb color)
{
    qint64 px = qint64(x) * ratio_, py = qint64(y) * ratio_, pw = qint64(w) * ratio_, ph = qint64(h) * ratio_;
    if (!HasDC() || !ClipSpan(px, pw, image_.width()) || !ClipSpan(py, ph, image_.height()))
        return;
    for (qint64 row = py; row < py + ph; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(int(row)));
        std::fill(line + px, line + px + pw, color);
    }
}

void Surface::Box(int x1, int y1, int x2, int y2, QRgb color)
{
    const int l = std::min(x1, x2), r = std::max(x1, x2);
    const int t = std::min(y1, y2), b = std::max(y1, y2);
    FillRect(l, t, r - l + 1, 1, color);
    FillRect(l, b, r - l + 1, 1, color);
    FillRect(l, t, 1, b - t + 1, color);
    FillRect(r, t, 1, b - t + 1, color);
}

void Surface::FillBox(int x1, int y1, int x2, int y2, QRgb color)
{
    const int l = std::min(x1, x2), t = std::min(y1, y2);
    FillRect(l, t, std::max(x1, x2) - l + 1, std::max(y1, y2) - t + 1, color);
}

void Surface::Line(int x1, int y1, int x2, int y2, QRgb color)
{
    if (y1 == y2)
        FillRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1, color);
    else if (x1 == x2)
        FillRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1), color);
    else if (HasDC()) {
        QPainter painter(&image_);
        painter.setPen(QColor(color));
        painter.drawLine(x1, y1, x2, y2);
    }
}

void Surface::Frame(const Rect& rc, int flags, QRgb color)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (flags & BF_TOP)
        FillRect(rc.left, rc.top, w, 1, color);
    if (flags & BF_LEFT)
        FillRect(rc.left, rc.top, 1, h, color);
    if (flags & BF_RIGHT)
        FillRect(rc.right - 1, rc.top, 1, h, color);
    if (flags & BF_BOTTOM)
        FillRect(rc.left, rc.bottom - 1, w, 1, color);
}

void Surface::FillRoundedBox(const Rect& rc, int radius, QRgb color)
{
    if (!HasDC() || rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(color));
    painter.drawRoundedRect(QRectF(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), radius, radius);
}

void Surface::PaintPicture(const QImage& picture, int x, int y)
{
    PaintPicture(picture, x, y, picture.width(), picture.height());
}

void Surface::PaintPicture(const QImage& picture, int x, int y, int width, int height)
{
    if (!HasDC() || picture.isNull() || width <= 0 || height <= 0)
        return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(x, y, width, height), picture);
}

void Surface::PaintPictures(const std::vector<std::pair<QRect, QImage>>& placed)
{
    if (!HasDC() || placed.empty())
        return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& [rect, picture] : placed)
        if (!picture.isNull() && rect.isValid())
            painter.drawImage(rect, picture);
}

void Surface::DrawEdge(const Rect& rc, int edge, int flags)
{
    struct Ring {
        bool present;
        SysColor topLeft;
        SysColor bottomRight;
    };
    const Ring outer = (edge & BDR_RAISEDOUTER)   ? Ring{true, SysColor::Light3D, SysColor::DarkShadow3D}
                       : (edge & BDR_SUNKENOUTER) ? Ring{true, SysColor::ButtonShadow, SysColor::ButtonHighlight}
                                                  : Ring{false, {}, {}};
    const Ring inner = (edge & BDR_RAISEDINNER)   ? Ring{true, SysColor::ButtonHighlight, SysColor::ButtonShadow}
                       : (edge & BDR_SUNKENINNER) ? Ring{true, SysColor::DarkShadow3D, SysColor::Light3D}
                                                  : Ring{false, {}, {}};
    Rect r = rc;
    for (const Ring& ring : {outer, inner}) {
        if (!ring.present)
            continue;
        Frame(r, flags & (BF_TOP | BF_LEFT), SystemColor(ring.topLeft));
        Frame(r, flags & (BF_RIGHT | BF_BOTTOM), SystemColor(ring.bottomRight));
        r.left += (flags & BF_LEFT) ? 1 : 0;
        r.top += (flags & BF_TOP) ? 1 : 0;
        r.right -= (flags & BF_RIGHT) ? 1 : 0;
        r.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
    }
    if (flags & BF_MIDDLE)
        FillRect(r.left, r.top, r.right - r.left, r.bottom - r.top, SystemColor(SysColor::ButtonFace));
}

void Surface::Present(const QRect& changed) const
{
    if (present_)
        present_(changed);
}

void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy)
{
    if (!dst.HasDC() || !src.HasDC() || w <= 0 || h <= 0)
        return;
    // In device pixels (both surfaces share one ratio); clip against the
    // source, then the destination, moving both origins.
    const qint64 r = dst.ratio_;
    qint64 dx = x * r, dy = y * r, cw = w * r, ch = h * r, ox = sx * r, oy = sy * r;
    auto clip = [](qint64& from, qint64& to, qint64& len, qint64 limitFrom, qint64 limitTo) {
        for (auto [pos, limit, other] : {std::tuple{&from, limitFrom, &to}, std::tuple{&to, limitTo, &from}}) {
            if (*pos < 0) {
                len += *pos;
                *other -= *pos;
                *pos = 0;
            }
            len = std::min(len, limit - *pos);
        }
        return len > 0;
    };
    if (!clip(ox, dx, cw, src.image_.width(), dst.image_.width()) ||
        !clip(oy, dy, ch, src.image_.height(), dst.image_.height()))
        return;
    QImage& out = dst.image_;
    const QImage& in = src.image_;
    const bool sameImage = &dst == &src;
    const size_t bytes = size_t(cw) * 4;
    // Rows run bottom-up when copying downwards within one image.
    const bool upward = sameImage && dy > oy;
    for (qint64 i = 0; i < ch; ++i) {
        const qint64 row = upward ? ch - 1 - i : i;
        uchar* to = out.scanLine(int(dy + row)) + dx * 4;
        const uchar* from = (sameImage ? out.constScanLine(int(oy + row)) : in.constScanLine(int(oy + row))) + ox * 4;
        std::memmove(to, from, bytes);
    }
}

}  // namespace lumeth
