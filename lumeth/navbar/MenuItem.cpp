// Painting, framing and hit testing of one item.
#include "navbar/MenuItem.h"

#include "platform/Contrast.h"

#include <algorithm>

namespace lumeth {

namespace {
// Yellow and white where they are legible on the background, else as near
// as legibility allows; the highlight is underlined besides.
constexpr QRgb kHighlightColor = 0xffffff00;
constexpr QRgb kCaptionColor = 0xffffffff;
// Room around a flat caption for its accent mark, and the mark's corners.
constexpr int kMarkPadding = 5;
constexpr int kMarkRadius = 3;
}  // namespace

qint64 MenuItem::TopAt(qint64 pos, int lMenuCur, int buttonHeight)
{
    return pos * kItemPitch + (qint64(lMenuCur) - 1) * buttonHeight - kIconSize;
}

QImage MenuItem::Picture(int ratio) const
{
    return Icon.isNull() ? Button : Icon.pixmap(QSize(kIconSize, kIconSize), ratio).toImage();
}

bool MenuItem::PaintButton(int lTopMenuItemDisplayed, int lIconStart, int lMenuCur, int lClipY, int lHighlightItem)
{
    if (Index < lTopMenuItemDisplayed) {
        isPainted_ = false;
        return true;
    }
    if (!parent_)
        return false;
    const qint64 pos = qint64(Index) - lTopMenuItemDisplayed + 1;
    const qint64 top = TopAt(pos, lMenuCur, buttonHeight_);
    if (lClipY < top) {
        isPainted_ = false;
        return false;
    }
    setTop(int(top));
    const int half = parent_->Width() / 2;
    setLeft(half - kIconSize / 2);

    int bottom = bottom_;
    const bool partial = lClipY < bottom_;
    if (partial)
        bottom = lClipY;

    isPainted_ = true;
    const int textHeight = parent_->TextHeight(Caption);
    captionX_ = half - parent_->TextWidth(Caption) / 2;
    captionY_ = top_ + kCaptionOffset;
    hitRect_ = {left_ - 6, top_ - 6, right_ + 6, partial ? bottom : bottom + textHeight + 5};
    borderRect_ = {left_ - 2, top_ - 2, right_ + 2, partial ? bottom : bottom + 2};

    if (cache_) {
        const qint64 sourceY = qint64(buttonHeight_) * 2 + (pos + lIconStart) * kIconSize;
        if (sourceY <= cache_->Height())
            BitBlt(*parent_, left_, top_, kIconSize, bottom - top_, *cache_, 0, int(sourceY));
    }
    if (partial)
        return false;

    parent_->CurrentX = captionX_;
    parent_->CurrentY = captionY_;
    const bool highlighted = lHighlightItem == Index;
    if (parent_->Flat()) {
        PaintFlatCaption(highlighted, textHeight, lClipY);
        return lClipY > captionY_ + textHeight;
    }
    const QRgb color = LegibleTextColor(highlighted ? kHighlightColor : kCaptionColor, parent_->BackColor());
    parent_->setForeColor(color);
    if (lClipY > captionY_ + textHeight) {
        // The underline row is cleared first: captions repaint without clearing.
        const int underlineY = captionY_ + textHeight;
        const int textRight = captionX_ + parent_->TextWidth(Caption) - 1;
        parent_->FillBox(captionX_, underlineY, textRight, underlineY, parent_->BackColor());
        parent_->Print(Caption);
        if (highlighted)
            parent_->FillBox(captionX_, underlineY, textRight, underlineY, color);
        return true;
    }
    parent_->SaveDC();
    parent_->SelectClipRect({0, captionY_, parent_->Width(), lClipY});
    parent_->Print(Caption);
    parent_->RestoreDC();
    return false;
}

void MenuItem::PaintFlatCaption(bool highlighted, int textHeight, int lClipY)
{
    const Rect box{captionX_ - kMarkPadding, captionY_ - 1, captionX_ + parent_->TextWidth(Caption) + kMarkPadding,
                   std::min(captionY_ + textHeight + 1, lClipY)};
    if (box.bottom <= box.top)
        return;
    const QRgb background = parent_->BackColor();
    parent_->FillBox(box.left, box.top, box.right - 1, box.bottom - 1, background);
    QRgb ink = LegibleTextColor(parent_->SystemColor(SysColor::Text), background);
    if (highlighted) {
        parent_->FillRoundedBox(box, kMarkRadius, parent_->AccentColor());
        ink = parent_->SystemColor(SysColor::HighlightedText);
    }
    parent_->setForeColor(ink);
    parent_->SaveDC();
    parent_->SelectClipRect({0, captionY_, parent_->Width(), lClipY});
    parent_->Print(Caption);
    parent_->RestoreDC();
}

void MenuItem::DrawBorder(int iDirection)
{
    if (!isPainted_ || !parent_)
        return;
    state_ = iDirection;
    const Rect& rc = borderRect_;
    const bool whole = rc.bottom - rc.top == kIconSize + 4;
    const int sides = whole ? BF_RECT : BF_LEFT | BF_TOP | BF_RIGHT;
    if (parent_->Flat()) {
        const QRgb background = parent_->BackColor();
        const QRgb outer = iDirection == 1 ? parent_->SystemColor(SysColor::Mid)
                           : iDirection == -1 ? parent_->AccentColor()
                                              : background;
        parent_->Frame(rc, sides, outer);
        parent_->Frame({rc.left + 1, rc.top + 1, rc.right - 1, whole ? rc.bottom - 1 : rc.bottom}, sides,
                       iDirection == -1 ? outer : background);
        return;
    }
    const QRgb shadow = parent_->SystemColor(SysColor::ButtonShadow);
    switch (iDirection) {
    case 1: parent_->DrawEdge(rc, BDR_RAISEDOUTER, sides); break;
    case -1: parent_->DrawEdge(rc, BDR_SUNKENINNER, sides); break;
    case 0:
        if (whole) {
            parent_->Box(rc.left, rc.top, rc.right - 1, rc.bottom - 1, shadow);
        } else {
            parent_->Line(rc.left, rc.top, rc.right - 1, rc.top, shadow);
            parent_->Line(rc.left, rc.top, rc.left, rc.bottom, shadow);
            parent_->Line(rc.right - 1, rc.top, rc.right - 1, rc.bottom, shadow);
        }
        break;
    default: break;
    }
}

bool MenuItem::HitTest(int iMousePosition, int x, int y)
{
    if (!isPainted_)
        return false;
    if (PtInRect(hitRect_, x, y)) {
        if (iMousePosition == kButtonUp) {
            if (state_ == -1 || state_ == 0)
                DrawBorder(1);
            pressed_ = false;
        } else if (iMousePosition == kButtonDown) {
            if (state_ != -1) {
                DrawBorder(-1);
                pressed_ = true;
            }
        } else if (iMousePosition == kMove && state_ == 0) {
            DrawBorder(pressed_ ? -1 : 1);
        }
        return true;
    }
    if (iMousePosition == kButtonDown || iMousePosition == kButtonUp)
        pressed_ = false;
    if (state_ != 0)
        DrawBorder(0);
    return false;
}

}  // namespace lumeth
