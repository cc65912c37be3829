// Arrow: one scroll arrow of a menu, a 16 x 16 glyph in a frame at the
// right edge of the items area; the up arrow under the current menu's
// button, the down arrow above the first bottom button.
#pragma once

#include "platform/Surface.h"

#include <QImage>

namespace lumeth {

class Arrow {
public:
    static constexpr qint16 kUp = 1;
    static constexpr qint16 kDown = -1;
    static constexpr int kSize = 16;

    const QImage& Bitmap() const { return bitmap_; }
    void setBitmap(const QImage& glyph) { bitmap_ = glyph; }
    void setParent(Surface* surface) { parent_ = surface; }
    void setArrowType(qint16 type) { arrowType_ = type; }
    void setButtonHeight(int height) { buttonHeight_ = height; }

    // Places the arrow below MenusAtTop buttons (up arrow) or above
    // MenusAtBottom buttons (down arrow) and draws it raised. iDirection and
    // TotalMenus are not used.
    void Show(int iDirection, int MenusAtTop, int MenusAtBottom, int TotalMenus);
    // Paints the arrow's square back in the background colour.
    void Hide();
    bool IsDisplayed() const { return isDisplayed_; }
    // 1 raised, -1 sunken (glyph shifted by a pixel); flat: a thin ring,
    // in the accent colour when sunken. Nothing when hidden.
    void DrawBorder(int iDirection);

    // Updates the frame for the mouse at (x, y) (MenuItem::kButtonDown,
    // kMove, kButtonUp); true when over the shown arrow. A held arrow pops
    // up while the mouse is off it and sinks again when it comes back.
    bool HitTest(int iMousePosition, int x, int y);
    bool Pressed() const { return pressed_; }

    // Forgets that the arrow is shown and held (after the surface was cleared).
    void Reset() { isDisplayed_ = pressed_ = false; }

    const Rect& ArrowRect() const { return arrowRect_; }
    int DrawnState() const { return drawnState_; }

private:
    QImage bitmap_;
    Surface* parent_ = nullptr;
    bool isDisplayed_ = false;
    bool pressed_ = false;
    Rect arrowRect_;
    qint16 arrowType_ = kUp;
    int buttonHeight_ = 0;
    int drawnState_ = 0;
};

}  // namespace lumeth
