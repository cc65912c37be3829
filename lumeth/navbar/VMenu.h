// VMenu: one menu of the bar: its caption button (placed by Menus), its
// items and its pair of scroll arrows.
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
};

}  // namespace lumeth
