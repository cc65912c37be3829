// Menus: the ordered menus of the bar (numbered from 1). It lays out and
// draws the caption buttons: menus up to the current one stacked from the
// top, the others against the bottom, the current menu's items between; in
// the flat look the open menu's button carries an accent mark.
// Opening another menu slides the buttons between the stacks; the scroll
// arrows move the current menu's column by one item. It also dispatches
// the mouse to the buttons, items and arrows.
#pragma once

#include "navbar/VMenu.h"

#include <memory>
#include <vector>

namespace lumeth {

class Menus {
public:
    // Inserts a new menu by the rule of MenuItems::Add; nullptr when lIndex
    // names no such place.
    VMenu* Add(const QString& sCaption, int lIndex, Surface* picMenu);
    void Delete(int lIndex);
    // The menu at lIndex, or nullptr.
    VMenu* Item(int lIndex) const;
    int Count() const { return int(menus_.size()); }
    QString Caption(int lIndex) const;
    void setCaption(int lIndex, const QString& caption);
    QString Tag(int lIndex) const;
    void setTag(int lIndex, const QString& tag);

    int ButtonHeight() const { return buttonHeight_; }
    void setButtonHeight(int height) { buttonHeight_ = height; }
    void setMenu(Surface* surface) { menu_ = surface; }
    void setCache(Surface* cache) { cache_ = cache; }
    int MenuCur() const { return menuCur_; }
    void setMenuCur(int menu) { menuCur_ = menu; }
    void setNumberOfMenusChanged(bool changed) { numberOfMenusChanged_ = changed; }
    int PaintedMenu() const { return paintedMenu_; }
    // Item number whose caption is painted in the highlight colour.
    int HighlightItem() const { return highlightItem_; }
    void setHighlightItem(int item) { highlightItem_ = item; }

    int TotalMenuItems() const;
    // Number of the first menu whose button contains the point, or 0.
    int IsMenuButtonClicked(int ptX, int ptY) const;
    // Bottom edge of the items area (top of the first bottom button).
    qint64 ItemsAreaBottom() const;
    // Whether item `item` of the current menu shows whole, caption included,
    // at the column's present scroll position.
    bool ItemWhole(int item) const;

    // Paints the whole bar: the buttons (sliding them when the current menu
    // changed since the last paint), the current items, the button places.
    void Paint();
    void PlaceButtons();
    void PaintButtons();
    void SlideButtonsUp();
    void SlideButtonsDown();
    void PaintCurrentItems();
    // Draws the button face into the top rows of the cache.
    void DrawButtonTemplate();

    // What MouseProcess hit (lHitType).
    static constexpr int kHitNone = 0;
    static constexpr int kHitMenuButton = 1;    // button down; result: the menu
    static constexpr int kHitItem = 2;          // button up completing an item click; result: the item
    static constexpr int kHitScrolledUp = 3;    // button up completing an up-arrow click
    static constexpr int kHitScrolledDown = 4;  // button up completing a down-arrow click
    // Hit-tests the menu buttons (button down only), the current menu's items
    // and its arrows for the mouse at (x, y), updating their frames and
    // scrolling on a completed arrow click. Returns the menu or item number
    // that lHitType describes, or 0.
    int MouseProcess(int iMousePosition, int x, int y, int& lHitType);
    // Scroll the current menu's column by one item, animated: the up arrow
    // shows the previous item, the down arrow the next.
    void ScrollItemsUp();
    void ScrollItemsDown();

private:
    // Width of the flat look's mark on the open menu's button.
    static constexpr int kMarkWidth = 3;

    // Top of menu k's button once the buttons stand still.
    qint64 ButtonY(qint64 k) const;
    // Menu k's face, caption and mark at y; the second form at its place,
    // nothing for a menu the bar does not have.
    void PaintButton(int k, qint64 y, int width);
    void PaintButton(int k);
    // Moves the items area by two rows 32 times (down when `contentDown`), filling
    // the uncovered rows with background, then paints the items again.
    void ScrollItems(bool contentDown);

    std::vector<std::unique_ptr<VMenu>> menus_;
    Surface* menu_ = nullptr;
    Surface* cache_ = nullptr;
    int buttonHeight_ = 0;
    int menuCur_ = 0;
    int paintedMenu_ = 0;
    bool numberOfMenusChanged_ = false;
    int highlightItem_ = 0;
};

}  // namespace lumeth
