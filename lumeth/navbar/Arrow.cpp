// Showing, hiding, framing and hit testing of a scroll arrow.
#include "navbar/Arrow.h"

#include "navbar/MenuItem.h"

#include <algorithm>

namespace lumeth {

void Arrow::Show(int, int MenusAtTop, int MenusAtBottom, int)
{
    if (!parent_ || !parent_->Visible())
        return;
    Rect rc;
    rc.left = parent_->Width() - 6 - kSize;
    if (arrowType_ == kUp) {
        if (MenusAtTop == 0)
            return;
        rc.top = Px(qint64(MenusAtTop) * buttonHeight_ + 6);
    } else {
        rc.top = Px(qint64(parent_->Height()) - 6 - qint64(buttonHeight_) * MenusAtBottom);
    }
    rc.right = rc.left + kSize;
    rc.bottom = rc.top + kSize;
    if (rc.left == 0)
        return;
    arrowRect_ = rc;
    isDisplayed_ = true;
    DrawBorder(1);
}

void Arrow::Hide()
{
    if (!isDisplayed_)
        return;
    if (parent_)
        parent_->FillBox(arrowRect_.left, arrowRect_.top, arrowRect_.right, arrowRect_.bottom, parent_->BackColor());
    isDisplayed_ = false;
}

void Arrow::DrawBorder(int iDirection)
{
    if (!isDisplayed_ || !parent_)
        return;
    const Rect& rc = arrowRect_;
    if (parent_->Flat() && (iDirection == 1 || iDirection == -1)) {
        parent_->PaintPicture(bitmap_, rc.left, rc.top);
        parent_->Frame(rc, BF_RECT, iDirection == 1 ? parent_->SystemColor(SysColor::Mid) : parent_->AccentColor());
        drawnState_ = iDirection;
    } else if (iDirection == 1) {
        parent_->PaintPicture(bitmap_, rc.left, rc.top);
        parent_->DrawEdge(rc, EDGE_RAISED, BF_RECT);
        drawnState_ = 1;
    } else if (iDirection == -1) {
        parent_->PaintPicture(bitmap_, rc.left + 1, rc.top + 1, rc.right - rc.left - 1, rc.bottom - rc.top - 1);
        parent_->DrawEdge(rc, EDGE_SUNKEN, BF_RECT);
        drawnState_ = -1;
    }
}

bool Arrow::HitTest(int iMousePosition, int x, int y)
{
    if (!isDisplayed_)
        return false;
    const bool inside = PtInRect(arrowRect_, x, y);
    switch (iMousePosition) {
    case MenuItem::kButtonUp:
        if (inside && drawnState_ == -1)
            DrawBorder(1);
        pressed_ = false;
        break;
    case MenuItem::kButtonDown:
        if (inside) {
            if (drawnState_ != -1)
                DrawBorder(-1);
            pressed_ = true;
        } else {
            if (drawnState_ == -1)
                DrawBorder(1);
            pressed_ = false;
        }
        break;
    case MenuItem::kMove:
        if (inside && drawnState_ == 1 && pressed_)
            DrawBorder(-1);
        else if (!inside && drawnState_ == -1)
            DrawBorder(1);
        break;
    default: break;
    }
    return inside;
}

}  // namespace lumeth
