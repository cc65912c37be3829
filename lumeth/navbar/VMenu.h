// VMenu: one menu of the bar: its caption button (placed by Menus), its
// items and its pair of scroll arrows with their press states.
#pragma once

#include "navbar/Arrow.h"
#include "navbar/MenuItems.h"

namespace lumeth {

class VMenu {
public:
    VMenu();

    QString Caption;
    QString Tag;
    int Index = 0;

    Surface* Control() const { return control_; }
    // Also the surface of both arrows.
    void setControl(Surface* surface);
    int ButtonHeight() const { return buttonHeight_; }
    // Also the button height of both arrows.
    void setButtonHeight(int height);
    void setImageCache(Surface* cache) { imageCache_ = cache; }
    const QImage& UpBitmap() const { return upArrow_.Bitmap(); }
    void setUpBitmap(const QImage& glyph) { upArrow_.setBitmap(glyph); }
    const QImage& DownBitmap() const { return downArrow_.Bitmap(); }
    void setDownBitmap(const QImage& glyph) { downArrow_.setBitmap(glyph); }
    // The menu's items (its MenuItems collection).
    MenuItems& Items() { return items_; }
    const MenuItems& Items() const { return items_; }
    Arrow& UpArrow() { return upArrow_; }
    Arrow& DownArrow() { return downArrow_; }

    // Adds an item drawn on this menu's surface from its cache. Returns 0.
    int AddMenuItem(const QString& sCaption, int lMenuItemlIndex, const QImage& picIcon);
    void DeleteMenuItem(int lMenuItemlIndex) { items_.Delete(lMenuItemlIndex); }
    MenuItem* MenuItemItem(int lMenuItemlIndex) const { return items_.Item(lMenuItemlIndex); }
    int MenuItemCount() const { return items_.Count(); }

    int ButtonTop() const { return buttonTop_; }
    // Also sets ButtonRect to the full-width button at that height.
    void setButtonTop(int v);
    const Rect& ButtonRect() const { return buttonRect_; }
    bool IsMenuSelected(int ptX, int ptY) const { return PtInRect(buttonRect_, ptX, ptY); }

    // First item shown in the items area, at least 1.
    int TopMenuItem() const { return topMenuItem_ == 0 ? 1 : topMenuItem_; }
    void setTopMenuItem(int v);

    // Paints the items and shows the down arrow when not all of them fit,
    // the up arrow when the column is scrolled.
    void PaintItems(int lIconStart, int lMenuCur, int lClipY, int lMax, int lHighlightItem);
    // Hides the up arrow when iThisButton is 1, else the down arrow. lOffset
    // is not used.
    void HideButton(int iThisButton, int lOffset);

    // Results of MouseProcessForArrows.
    static constexpr int kScrollUp = 100;
    static constexpr int kScrollDown = -100;
    // Hit-tests both arrows (updating their frames); kScrollUp or kScrollDown
    // when a button up completes a click that went down on the same arrow,
    // else 0.
    int MouseProcessForArrows(int iMousePosition, int x, int y);
    // Press state of the down (0) and up (1) arrow: -1 after a button down
    // on it, 1 after any button up, 0 after a move over it while not held.
    int ArrowState(int i) const { return arrowState_[i & 1]; }

private:
    Surface* control_ = nullptr;
    Surface* imageCache_ = nullptr;
    int buttonHeight_ = 0;
    MenuItems items_;
    Arrow upArrow_;
    Arrow downArrow_;
    int buttonTop_ = 0;
    Rect buttonRect_;
    int topMenuItem_ = 1;
    int arrowState_[2] = {0, 0};
};

}  // namespace lumeth
