// MenuItems: the ordered items of one menu (numbered from 1), painted as a
// column and dispatched mouse events as a group.
#pragma once

#include "navbar/MenuItem.h"

#include <memory>
#include <vector>

namespace lumeth {

class MenuItems {
public:
    // Inserts a new item: at the end when empty or lIndex = Count() + 1,
    // first when lIndex = 1, else after item lIndex - 1. nullptr when lIndex
    // names no such place.
    MenuItem* Add(const QString& sCaption, int lIndex, int lButtonHeight, const QImage& picIcon);
    void Delete(int lIndex);
    // The item at lIndex, or nullptr.
    MenuItem* Item(int lIndex) const;
    int Count() const { return int(items_.size()); }

    // Paints every item in order; the last item's result, false when empty.
    bool Paint(int lTopMenuItemDisplayed, int lIconStart, int lMenuCur, int lClipY, int lHighlightItem);
    // Hit-tests every item (updating all frames); the item number that the
    // event selects, or 0. A button up counts only over the item on which
    // the button went down.
    int MouseProcess(int iMousePosition, int x, int y);
    // The item painted at the last paint whose hit area holds (x, y), or nullptr.
    const MenuItem* ItemAt(int x, int y) const;

private:
    std::vector<std::unique_ptr<MenuItem>> items_;
    int pressedIndex_ = 0;
};

}  // namespace lumeth
